#pragma once

#include "platform/BrowserChrome.h"
#include "platform/Geometry.h"

namespace vantu::browser {

// The page area: the page shown and the device preview width it is laid out at.
class BrowserViewport {
public:
    explicit BrowserViewport(platform::BrowserChrome& chrome) : chrome_(chrome) {}

    platform::WebView* page() const { return page_; }
    // Replaces the page shown; none empties the area.
    void setPage(platform::WebView* page);
    double deviceWidth() const { return deviceWidth_; }
    // 0 fills the viewport.
    void setDeviceWidth(double width);

    // Where the page lies in a viewport of `bounds`: `deviceWidth` wide (0 or less: the full
    // width), never wider than the viewport, centred, full height. Total: a width that is
    // not a number counts as 0, a negative viewport as empty.
    static platform::Rect pageFrame(platform::Size bounds, double deviceWidth);

private:
    platform::BrowserChrome& chrome_;
    platform::WebView* page_ = nullptr;
    double deviceWidth_ = 0;
};

// The chrome's narrow-width rules.
namespace BrowserChromeLayout {
inline constexpr double tabStripMinimumWidth = 440;
inline constexpr double secondaryControlsMinimumWidth = 480;
// Not-a-number widths count as narrow.
bool hidesTabStrip(double panelWidth);
bool hidesSecondaryControls(double panelWidth);
}  // namespace BrowserChromeLayout

}  // namespace vantu::browser
