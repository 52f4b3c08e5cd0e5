#pragma once

#include <functional>
#include <string>

#include "platform/Geometry.h"
#include "platform/Window.h"

namespace vantu::platform {

struct PageTextWindowSpec {
    std::string title;
    Size contentSize;
    Size minimumSize;
    std::string heading;
    std::string address;
    std::string explanation;
    std::string text;
    std::string saveTitle;
    std::string doneTitle;
};

// The page-text window: heading, address, explanation, the read-only text, and a row of the
// feedback line, the save button (Return) and "Done" (Escape).
class PageTextWindow {
public:
    virtual ~PageTextWindow() = default;

    virtual void present(Window* parent) = 0;
    virtual void close() = 0;
    virtual void setFeedback(const std::string& text) = 0;
    virtual void setSaveButton(const std::string& title, bool enabled) = 0;

    std::function<void()> onSave;
    std::function<void()> onDone;
};

}  // namespace vantu::platform
