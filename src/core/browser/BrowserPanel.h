#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/BrowserChrome.h"

namespace vantu::browser {

enum class CaptureDestination { prompt, canvas };

inline const char* toString(CaptureDestination destination) {
    return destination == CaptureDestination::prompt ? "prompt" : "canvas";
}

// None for any text but "prompt" and "canvas".
inline std::optional<CaptureDestination> captureDestination(std::string_view raw) {
    if (raw == "prompt") return CaptureDestination::prompt;
    if (raw == "canvas") return CaptureDestination::canvas;
    return std::nullopt;
}

// What the desktop shell asks of the native browser panel.
class BrowserPanel {
public:
    virtual ~BrowserPanel() = default;
    // Opens a reviewed address in a new selected tab; false when it could not.
    virtual bool openReviewedAddress(const std::string& url) = 0;
    virtual void newTab() = 0;
    virtual void focusAddress() = 0;
    virtual void reloadPage() = 0;
    virtual void closeSelectedTab() = 0;
    virtual void zoom(double delta) = 0;
    virtual void resetZoom() = 0;
    virtual void suspendPages() = 0;
    virtual void resumeSelectedPage() = 0;
    virtual void refreshAccountBookmarks() = 0;
    // The widgets the shell shows in the panel's place; none shows a plain ground.
    virtual platform::BrowserChrome* shownChrome() { return nullptr; }
};

}  // namespace vantu::browser
