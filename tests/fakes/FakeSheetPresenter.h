#pragma once

#include <deque>
#include <map>

#include "platform/SheetPresenter.h"

namespace vantu::fakes {

// Records sheets per window and queues a second one behind the attached one, as the platform does.
class FakeSheetPresenter : public platform::SheetPresenter {
public:
    struct Entry {
        platform::Window* window;
        platform::Alert alert;
        std::function<void(platform::AlertResponse)> done;
    };

    void present(platform::Window& window, platform::Alert alert,
                 std::function<void(platform::AlertResponse)> done) override {
        queue.push_back({&window, std::move(alert), std::move(done)});
        ++presented;
    }
    bool hasSheet(const platform::Window& window) const override {
        for (auto& e : queue)
            if (e.window == &window) return true;
        return false;
    }
    void abortSheet(platform::Window& window) override { answer(window, platform::AlertResponse{}); }

    // The attached sheet of `window`, or nullptr.
    const Entry* attached(const platform::Window& window) const {
        for (auto& e : queue)
            if (e.window == &window) return &e;
        return nullptr;
    }
    // Ends the attached sheet of `window` with `response`.
    void answer(platform::Window& window, platform::AlertResponse response) {
        for (auto it = queue.begin(); it != queue.end(); ++it)
            if (it->window == &window) {
                auto done = std::move(it->done);
                queue.erase(it);
                if (done) done(response);
                return;
            }
    }
    void press(platform::Window& window, int button, std::string fieldText = {}) {
        answer(window, platform::AlertResponse{button, std::move(fieldText)});
    }

    std::deque<Entry> queue;
    int presented = 0;
};

}  // namespace vantu::fakes
