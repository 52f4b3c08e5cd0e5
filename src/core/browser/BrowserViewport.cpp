#include "browser/BrowserViewport.h"

#include <algorithm>
#include <cmath>

namespace vantu::browser {

void BrowserViewport::setPage(platform::WebView* page) {
    page_ = page;
    chrome_.showPage(page);
}

void BrowserViewport::setDeviceWidth(double width) {
    deviceWidth_ = std::isnan(width) ? 0 : width;
    chrome_.setDeviceWidth(deviceWidth_);
}

platform::Rect BrowserViewport::pageFrame(platform::Size bounds, double deviceWidth) {
    const double width = std::isfinite(bounds.width) && bounds.width > 0 ? bounds.width : 0;
    const double height = std::isfinite(bounds.height) && bounds.height > 0 ? bounds.height : 0;
    const double w = deviceWidth > 0 ? std::min(deviceWidth, width) : width;
    return {(width - w) / 2, 0, w, height};
}

namespace BrowserChromeLayout {
bool hidesTabStrip(double panelWidth) { return !(panelWidth >= tabStripMinimumWidth); }
bool hidesSecondaryControls(double panelWidth) { return !(panelWidth >= secondaryControlsMinimumWidth); }
}  // namespace BrowserChromeLayout

}  // namespace vantu::browser
