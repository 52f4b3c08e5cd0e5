#pragma once

#include <optional>
#include <vector>

#include "gtk/Compat.h"
#include "gtk/SignalConnection.h"
#include "platform/Window.h"

namespace vantu::gtkui {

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
    // The application's menus at the start of the header bar.
    void showMenuBar(GMenuModel* menus);

    void setTitle(const std::string& title) override;
    std::string title() const override;
    platform::Size contentSize() const override;
    void setContentSize(platform::Size size) override;
    void setMinimumSize(platform::Size size) override;
    void center() override {}
    void present() override;
    void hide() override;
    void performClose() override;
    bool isVisible() const override;
    bool isKey() const override;
    void setAppearance(platform::Appearance appearance) override;
    void setBackgroundColor(std::optional<platform::Color> color) override;
    void setControlsAppearance(platform::Appearance appearance) override;
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() const override;
    // The last full-screen request, which a window manager may not have answered yet.
    std::optional<bool> fullScreenAsked() const { return fullScreenAsked_; }
    platform::Appearance controlsAppearance() const { return controls_; }

private:
    // What the window draws around its content: the header bar, and the frame the toolkit adds
    // (a resize border where no compositor draws shadows). Measured once the window is realized.
    void measureChrome();
    void applyContentSize();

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
    std::optional<bool> fullScreenAsked_;
    std::vector<SignalConnection> connections_;
};

}  // namespace vantu::gtkui
