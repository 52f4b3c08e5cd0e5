#pragma once

#include <functional>
#include <memory>

#include "gtk/app/Compat.h"
#include "gtk/shell/CurveAnimation.h"
#include "gtk/shell/PanelModeButton.h"
#include "platform/ShellView.h"

namespace vantu::gtkui {

// The small canvas/browser switch: a rounded, bordered bar holding the selection highlight
// behind the two mode buttons. Frames inside it are bar points.
class PanelBar {
public:
    PanelBar(std::function<void()> selectCanvas, std::function<void()> selectBrowser);
    ~PanelBar();
    PanelBar(const PanelBar&) = delete;
    PanelBar& operator=(const PanelBar&) = delete;

    GtkWidget* widget() const { return bar_; }
    PanelModeButton& canvasButton() { return *canvas_; }
    PanelModeButton& browserButton() { return *browser_; }
    const PanelModeButton& canvasButton() const { return *canvas_; }
    const PanelModeButton& browserButton() const { return *browser_; }
    GtkWidget* selectionWidget() const { return selection_; }

    void setSelectedMode(platform::PanelMode mode);
    // The target of the last placement (empty before the first).
    platform::Rect selectionFrame() const { return target_.selection; }
    void layout(const platform::PanelLayout& layout, platform::Animation animation);

    // Called by the bar's widget while the toolkit lays it out.
    void allocate(int width, int height);

private:
    void apply(const platform::PanelLayout& frames);

    GtkWidget* bar_;
    GtkWidget* selection_;
    std::unique_ptr<PanelModeButton> canvas_;
    std::unique_ptr<PanelModeButton> browser_;
    // What is on screen now, and where it is going.
    platform::PanelLayout current_{};
    platform::PanelLayout target_{};
    CurveAnimation animation_;
};

}  // namespace vantu::gtkui
