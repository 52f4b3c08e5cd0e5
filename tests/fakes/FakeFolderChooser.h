#pragma once

#include <vector>

#include "platform/FolderChooser.h"

namespace vantu::fakes {

class FakeFolderChooser : public platform::FolderChooser {
public:
    void choose(platform::Window& parent, const Options& options,
                std::function<void(std::optional<std::string>)> done) override {
        shown.push_back({&parent, options});
        pending = std::move(done);
    }
    void close() override {
        ++closes;
        pending = nullptr;
    }

    // Answers the open chooser as the user would: a path, or none for Cancel.
    void answer(std::optional<std::string> path) {
        auto done = std::move(pending);
        pending = nullptr;
        if (done) done(std::move(path));
    }
    bool open() const { return static_cast<bool>(pending); }

    struct Shown {
        platform::Window* parent;
        Options options;
    };
    std::vector<Shown> shown;
    std::function<void(std::optional<std::string>)> pending;
    int closes = 0;
};

}  // namespace vantu::fakes
