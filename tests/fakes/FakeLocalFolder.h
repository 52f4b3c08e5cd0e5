#pragma once

#include <vector>

#include "folder/LocalFolder.h"

namespace vantu::fakes {

class FakeLocalFolder : public folder::LocalFolder {
public:
    struct Performed {
        folder::LocalFolderAction action;
        platform::Window* window;
        std::function<bool()> stillAllowed;
    };
    void perform(folder::LocalFolderAction action, platform::Window& window,
                 std::function<bool()> stillAllowed) override {
        performed.push_back({action, &window, std::move(stillAllowed)});
    }
    void cancel() override { ++cancels; }
    bool busy() const override { return choosing; }
    void personInput() override { ++inputs; }

    std::vector<Performed> performed;
    int cancels = 0;
    int inputs = 0;
    bool choosing = false;
};

}  // namespace vantu::fakes
