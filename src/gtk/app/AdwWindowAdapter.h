#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"
#include "platform/Window.h"

namespace vantu::gtkui {

// Moves the realized `window` to the middle of the window it is transient for (the screen when
// none), then right and down by `offset`, where the application places its windows (see
// `Windowing::centerOver`).
void centerOnOwner(GtkWindow* window, platform::Point offset);
// The same over `other` rather than the window's parent.
void centerOver(GtkWindow* window, GtkWindow* other, platform::Point offset);

// A top-level application window with a header bar over its content.
class AdwWindowAdapter : public platform::Window {
public:
    enum class Chrome {
        // The window's controls, and no title shown over the content.
        document,
        // The title shown, and no window controls: the window is neither closed nor resized by hand.
        panel,
    };
    AdwWindowAdapter(GtkApplication* application, GtkWidget* content, Chrome chrome = Chrome::document);
    ~AdwWindowAdapter() override;

    GtkWindow* widget() const { return window_; }
    void setContent(GtkWidget* content);
    // Takes the content out of the window, leaving it to whoever holds a reference.
    void releaseContent();
    // The system's window buttons without the minimise button.
    void withoutMinimizeButton();
    void showTitle();
    bool showsTitle() const;
    // The application's menus at the start of the header bar.
    void showMenuBar(GMenuModel* menus);

    void setTitle(const std::string& title) override;
    std::string title() const override;
    platform::Size contentSize() const override;
    void setContentSize(platform::Size size) override;
    void setMinimumSize(platform::Size size) override;
    void center() override;
    void setOwner(platform::Window* owner) override;
    void centerOn(const platform::Window* other, platform::Point offset) override;
    void present() override;
    void hide() override;
    void performClose() override;
    bool isVisible() const override;
    bool isActive() const override;
    void setAppearance(platform::Appearance appearance) override;
    void setBackgroundColor(std::optional<platform::Color> color) override;
    void setControlsAppearance(platform::Appearance appearance) override;
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() const override;
    // The last full-screen request, which a window manager may not have answered yet.
    std::optional<bool> fullScreenAsked() const { return fullScreenAsked_; }
    platform::Appearance controlsAppearance() const { return controls_; }
    void showBanner(const platform::Banner& banner, std::function<void()> onButton) override;
    void hideBanner() override;
    // The banner's text and button while it is shown, for the test hooks.
    std::optional<platform::Banner> shownBanner() const;
    // Presses the shown banner's button; false when none is shown.
    bool pressBannerButton();

private:
    // What the window draws around its content: the header bar, and the frame the toolkit adds
    // (a resize border where no compositor draws shadows). Measured once the window is realized.
    void measureChrome();
    void applyContentSize();
    // Moves the realized window to where center() or centerOn() asked for.
    void place();
    // Follows `anchor` weakly; none lets the last one go.
    void setPlacementAnchor(GtkWindow* anchor);

    GtkWindow* window_;
    GtkWidget* box_;
    GtkWidget* header_;
    GtkWidget* content_ = nullptr;
    GtkCssProvider* background_;
    std::string backgroundCSS_;
    std::string windowClass_;
    platform::Appearance controls_ = platform::Appearance::dark;
    std::optional<platform::Size> requestedContent_;
    std::optional<platform::Size> chrome_;
    std::optional<platform::Point> placement_;
    // The window placement_ is over; none for the owner or the screen. Cleared if it goes first.
    GtkWindow* placementAnchor_ = nullptr;
    std::optional<bool> fullScreenAsked_;
    std::vector<SignalConnection> connections_;
    // The banner below the header bar, made when first shown: a revealer over a label and a button.
    GtkWidget* banner_ = nullptr;
    GtkWidget* bannerLabel_ = nullptr;
    GtkWidget* bannerButton_ = nullptr;
    SignalConnection bannerClicked_;
    std::function<void()> onBannerButton_;
};

}  // namespace vantu::gtkui
