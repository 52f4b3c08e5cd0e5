#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace vantu::platform {

// A line across the top of a window's content with one button, for something under way that
// the person should keep in sight.
struct Banner {
    std::string text;
    std::string button;
};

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
    // Centres the window on its owner, else on the screen.
    virtual void center() = 0;
    // Brings the window to the front and gives it the focus.
    virtual void present() = 0;
    // Orders the window out without destroying it.
    virtual void hide() = 0;
    // As if the close button were pressed: onCloseRequest decides.
    virtual void performClose() = 0;
    virtual bool isVisible() const = 0;
    // Whether the window has the keyboard focus.
    virtual bool isActive() const = 0;
    virtual void setAppearance(Appearance appearance) = 0;
    // None restores the system window background colour.
    virtual void setBackgroundColor(std::optional<Color> color) = 0;
    // The window's own controls (its buttons and the menus beside them) as drawn on a ground of
    // this appearance, whatever the window's appearance is.
    virtual void setControlsAppearance(Appearance appearance) = 0;
    // Shows the banner in place of any shown; `onButton` runs when its button is pressed, which
    // leaves the banner up until it is hidden.
    virtual void showBanner(const Banner& banner, std::function<void()> onButton) = 0;
    virtual void hideBanner() = 0;

    // Keeps the window with `owner`: above it, going with it, and centred on it by center().
    // None lets it go.
    virtual void setOwner(Window* owner) { (void)owner; }
    // Centres the window on `other` (the screen when none), then moves it right and down by
    // `offset`, so that windows opened one after another over the same one are told apart. The two
    // stay apart otherwise: either may come in front of the other.
    virtual void centerOn(const Window* other, Point offset) {
        (void)other;
        (void)offset;
        center();
    }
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
