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
    // The size of the content below the window's title bar, without the bar or the frame.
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
    // The window's own controls (its buttons and the menus beside them) as drawn on a ground of
    // this appearance, whatever the window's appearance is.
    virtual void setControlsAppearance(Appearance appearance) = 0;
    // Asks for the window to cover the screen, or to leave it; the window manager decides, and
    // onFullScreenChange tells what it did.
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isFullScreen() const = 0;

    // Asked when the user closes the window; answering false keeps it open.
    // Unset: the window hides.
    std::function<bool()> onCloseRequest;
    std::function<void(Size)> onResize;
    std::function<void(bool)> onFullScreenChange;
};

}  // namespace vantu::platform
