#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace vantu::platform {

class BrowserChrome;

enum class PanelMode { canvas, browser };

// A cubic Bézier timing curve from (0, 0) to (1, 1) through two control points.
struct TimingCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    // The eased progress at linear time `t`; `t` is clamped to 0…1, anything not a number gives 0.
    double at(double t) const {
        if (!(t > 0)) return 0;
        if (t >= 1) return 1;
        auto bezier = [](double a, double b, double s) {
            const double r = 1 - s;
            return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
        };
        auto slope = [](double a, double b, double s) {
            const double r = 1 - s;
            return 3 * r * r * a + 6 * r * s * (b - a) + 3 * s * s * (1 - b);
        };
        const double cx1 = std::clamp(x1, 0.0, 1.0), cx2 = std::clamp(x2, 0.0, 1.0);
        // x(s) rises monotonically for control x in 0…1: Newton first, bisection when it stalls.
        double s = t;
        for (int i = 0; i < 8; ++i) {
            const double error = bezier(cx1, cx2, s) - t;
            if (std::fabs(error) < 1e-7) return bezier(y1, y2, s);
            const double d = slope(cx1, cx2, s);
            if (std::fabs(d) < 1e-6) break;
            s = std::clamp(s - error / d, 0.0, 1.0);
        }
        double low = 0, high = 1;
        s = t;
        for (int i = 0; i < 60; ++i) {
            const double x = bezier(cx1, cx2, s);
            if (std::fabs(x - t) < 1e-9) break;
            (x < t ? low : high) = s;
            s = (low + high) / 2;
        }
        return bezier(y1, y2, s);
    }
};

struct Animation {
    // Seconds; 0 applies the change at once.
    double duration = 0;
    TimingCurve curve;
};

// Where the mode buttons and the selection highlight lie inside the panel bar (bar points), and
// how visible each button's name is.
struct PanelLayout {
    Rect canvasButton;
    Rect browserButton;
    Rect selection;
    double canvasNameOpacity = 0;
    double browserNameOpacity = 1;
    bool operator==(const PanelLayout&) const = default;
};

// The views the desktop shell lays over the workspace web view: the start-up cover, the panel
// bar with its two mode buttons and selection, and the browser panel's place. Stacking order,
// from the back: workspace web view, browser panel, panel bar, cover. Rectangles are in the root
// view's points.
class ShellView {
public:
    virtual ~ShellView() = default;

    virtual Size rootSize() const = 0;
    virtual void setCoverMessage(const std::string& text) = 0;
    virtual std::string coverMessage() const = 0;
    // Removes the cover for good.
    virtual void removeCover() = 0;
    virtual bool hasCover() const = 0;
    virtual void setGroundColor(Color color) = 0;

    // The panel bar.
    virtual void setPanelBarFrame(Rect frame) = 0;
    virtual void setPanelBarHidden(bool hidden) = 0;
    // Tints, and tells assistive technologies, which mode is selected. Colours follow the
    // window's current appearance.
    virtual void setSelectedMode(PanelMode mode) = 0;
    // The highlight's frame as last placed; empty until the first placement.
    virtual Rect selectionFrame() const = 0;
    virtual void layoutPanel(const PanelLayout& layout, Animation animation) = 0;

    // The browser panel's place. It joins the root on the first switch to the browser.
    virtual bool hasBrowserPanel() const = 0;
    // Adds it above the web view and below the panel bar, transparent, showing `chrome` (a
    // plain ground when none).
    virtual void addBrowserPanel(BrowserChrome* chrome) = 0;
    virtual void setBrowserPanelFrame(Rect frame) = 0;
    virtual void setBrowserPanelHidden(bool hidden) = 0;
    // The opacity on screen now, in the middle of a fade too.
    virtual double browserPanelOpacity() const = 0;
    // Stops a running fade where it is; its completion never runs.
    virtual void stopBrowserPanelFade() = 0;
    virtual void setBrowserPanelOpacity(double opacity) = 0;
    // The completion runs on a later turn of the main loop, for a zero duration too.
    virtual void fadeBrowserPanel(double target, Animation animation, std::function<void()> completion) = 0;
    // Whether the desktop settings turn animations off, as they are now.
    virtual bool reducesMotion() const = 0;

    // Runs after every layout pass of the root view.
    std::function<void()> onLayout;
    // The mode buttons' actions.
    std::function<void()> onSelectCanvas;
    std::function<void()> onSelectBrowser;
};

}  // namespace vantu::platform
