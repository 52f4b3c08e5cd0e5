#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "gtk/app/Compat.h"
#include "gtk/shell/CurveAnimation.h"
#include "gtk/shell/PanelBar.h"
#include "platform/ShellView.h"

namespace vantu::gtkui {

// The window's content. From the back: the workspace web view filling it, the browser panel
// over the canvas (once the shell adds it), the panel bar, and the start-up cover on top.
// Reports every layout pass through onLayout.
class ShellRoot : public platform::ShellView {
public:
    explicit ShellRoot(GtkWidget* workspace);
    ~ShellRoot() override;

    GtkWidget* widget() const { return root_; }
    // The root widget's Tab and Shift+Tab (false: nothing left to focus here).
    bool moveFocus(GtkDirectionType direction);

    platform::Size rootSize() const override;
    void setCoverMessage(const std::string& text) override;
    std::string coverMessage() const override;
    void removeCover() override;
    bool hasCover() const override { return cover_ != nullptr; }
    void setGroundColor(platform::Color color) override;

    void setPanelBarFrame(platform::Rect frame) override;
    void setPanelBarHidden(bool hidden) override;
    void setSelectedMode(platform::PanelMode mode) override;
    platform::Rect selectionFrame() const override;
    void layoutPanel(const platform::PanelLayout& layout, platform::Animation animation) override;

    bool hasBrowserPanel() const override { return browserAdded_; }
    void addBrowserPanel(platform::BrowserChrome* chrome) override;
    void setBrowserPanelFrame(platform::Rect frame) override;
    void setBrowserPanelHidden(bool hidden) override;
    double browserPanelOpacity() const override;
    void stopBrowserPanelFade() override;
    void setBrowserPanelOpacity(double opacity) override;
    void fadeBrowserPanel(double target, platform::Animation animation, std::function<void()> completion) override;
    bool reducesMotion() const override;

    // What is on screen, for the development test hooks: rectangles relative to the workspace
    // web view's top-left corner, as laid out.
    nlohmann::json describe() const;

    // Called by the root widget while the toolkit lays it out.
    void allocate(int width, int height, int baseline);

private:
    // The browser's own widget in the browser panel's place, else a plain ground so that the
    // place can still be laid out and faded.
    void setBrowserPanel(GtkWidget* panel);
    GtkAllocation allocation(const platform::Rect& frame) const;
    void queueAllocate();

    GtkWidget* root_;
    GtkWidget* workspace_;
    GtkWidget* browserSlot_;
    GtkWidget* browserChild_ = nullptr;
    GtkWidget* cover_ = nullptr;
    GtkWidget* message_ = nullptr;
    std::unique_ptr<PanelBar> panelBar_;
    GtkCssProvider* css_;
    std::string groundCSS_;
    GtkCssProvider* ground_;

    platform::Rect panelBarFrame_{};
    platform::Rect browserFrame_{};
    bool browserAdded_ = false;
    bool allocating_ = false;
    int laidOutWidth_ = -1;
    int laidOutHeight_ = -1;
    CurveAnimation fade_;
};

}  // namespace vantu::gtkui
