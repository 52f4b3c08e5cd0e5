#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace vantu::platform {

// A top-level window. Its identity (the object's address) is what sets of windows hold.
class Window {
public:
    virtual ~Window() = default;

    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    virtual Size contentSize() const = 0;
    virtual void setContentSize(Size size) = 0;
    virtual void setMinimumSize(Size size) = 0;
    virtual void center() = 0;
    // Brings the window to the front and makes it key.
    virtual void present() = 0;
    // Orders the window out without destroying it.
    virtual void hide() = 0;
    // As if the close button were pressed: onCloseRequest decides.
    virtual void performClose() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isKey() const = 0;
    virtual void setAppearance(Appearance appearance) = 0;
    // None restores the system window background colour.
    virtual void setBackgroundColor(std::optional<Color> color) = 0;

    // Asked when the user closes the window; answering false keeps it open.
    // Unset: the window hides.
    std::function<bool()> onCloseRequest;
    std::function<void(Size)> onResize;
};

}  // namespace vantu::platform
