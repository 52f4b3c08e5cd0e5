/*
 * Models a window as plain state: setters store, getters read back, and counters tell how often an
 * action was asked for. Closing and full screen also call handlers that the window's owner sets,
 * so tests can play the user or the window manager and watch the reaction.
 */
#pragma once

#include "platform/Window.h"

namespace vantu::fakes {

class FakeWindow : public platform::Window {
public:
    void setTitle(const std::string& t) override { title_ = t; }
    std::string title() const override { return title_; }
    platform::Size contentSize() const override { return size; }
    void setContentSize(platform::Size s) override { size = s; }
    void setMinimumSize(platform::Size s) override { minimumSize = s; }
    void center() override { ++centerCount; }
    void setOwner(platform::Window* o) override { owner = o; }
    void centerOn(const platform::Window* other, platform::Point offset) override {
        // Counts both ways of centering; `centeredOn` and `centerOffset` are set only by this one.
        ++centerCount;
        centeredOn = other;
        centerOffset = offset;
    }
    void present() override {
        visible = true;
        key = true;
        ++presentCount;
    }
    void hide() override { visible = false; }
    void performClose() override {
        ++closeRequests;
        // Without a handler the window hides. With one, it hides only if the handler returns true;
        // a refusal leaves it visible, and the request is counted either way.
        if (!onCloseRequest || onCloseRequest()) hide();
    }
    bool isVisible() const override { return visible; }
    bool isActive() const override { return key; }
    void setAppearance(platform::Appearance a) override { appearance = a; }
    void setBackgroundColor(std::optional<platform::Color> c) override { background = c; }
    void setControlsAppearance(platform::Appearance a) override { controls = a; }
    void showBanner(const platform::Banner& b, std::function<void()> onButton) override {
        banner = b;
        onBannerButton = std::move(onButton);
    }
    void hideBanner() override {
        banner.reset();
        // Dropped with the banner, so a later `pressBannerButton` does nothing.
        onBannerButton = nullptr;
    }
    // Presses the shown banner's button.
    void pressBannerButton() {
        // Calls a copy, because the handler may hide the banner and so clear `onBannerButton`
        // while it is running.
        if (auto press = onBannerButton) press();
    }
    // The request is only recorded: a test plays the window manager with `becomeFullScreen`.
    void setFullScreen(bool f) override { fullScreenAsked = f; }
    bool isFullScreen() const override { return fullScreen; }
    void becomeFullScreen(bool f) {
        // Set before the handler runs, so one that reads `isFullScreen` sees the new state.
        fullScreen = f;
        if (onFullScreenChange) onFullScreenChange(f);
    }

    std::string title_;
    platform::Size size{1280, 840};
    platform::Size minimumSize;
    bool visible = false;
    bool key = false;
    bool fullScreen = false;
    // Empty means never asked, which differs from having been asked to leave full screen.
    std::optional<bool> fullScreenAsked;
    int centerCount = 0;
    platform::Window* owner = nullptr;
    const platform::Window* centeredOn = nullptr;
    std::optional<platform::Point> centerOffset;
    int presentCount = 0;
    int closeRequests = 0;
    std::optional<platform::Appearance> appearance;
    std::optional<platform::Color> background;
    std::optional<platform::Appearance> controls;
    std::optional<platform::Banner> banner;
    std::function<void()> onBannerButton;
};

}  // namespace vantu::fakes
