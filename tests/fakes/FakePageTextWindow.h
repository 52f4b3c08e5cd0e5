/*
 * Holds what a controller last set on the page-text window in plain fields that tests read
 * directly. Nothing is shown or closed; each call only overwrites its field.
 */
#pragma once

#include <string>

#include "platform/PageTextWindow.h"

namespace vantu::fakes {

// Records what the page-text controller shows; tests press its buttons through the callbacks.
class FakePageTextWindow : public platform::PageTextWindow {
public:
    // `saveTitle` reads from `windowSpec`, as `s` is already moved from. This needs `windowSpec`
    // to stay declared before `saveTitle`.
    explicit FakePageTextWindow(platform::PageTextWindowSpec s)
        : windowSpec(std::move(s)), saveTitle(windowSpec.saveTitle) {}
    void present(platform::Window* p) override {
        parent = p;
        presented = true;
    }
    void close() override { closed = true; }
    void setFeedback(const std::string& text) override { feedback = text; }
    void setSaveButton(const std::string& title, bool enabled) override {
        saveTitle = title;
        saveEnabled = enabled;
    }

    platform::PageTextWindowSpec windowSpec;
    platform::Window* parent = nullptr;
    bool presented = false;
    bool closed = false;
    std::string feedback;
    std::string saveTitle;
    bool saveEnabled = true;
};

}  // namespace vantu::fakes
