#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/Result.h"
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

using ApiResult = common::Result<nlohmann::json>;
// A request body's content type and, for an uploaded file, the file's name. The name travels in
// a header of its own, so no name can change the content type or the request's other headers.
struct ApiContent {
    std::string type;
    std::optional<std::string> fileName = std::nullopt;

    bool operator==(const ApiContent&) const = default;
};
// The native request function: path, method, optional body and its content; answers the decoded
// object.
using Api = std::function<void(const std::string& path, const std::string& method,
                               const std::optional<std::string>& body, const ApiContent& content,
                               std::function<void(ApiResult)> done)>;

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

    bool supportsPromptCapture = false;
    Api api;
    std::function<void(const nlohmann::json& resource, CaptureDestination destination)> onCaptureSaved;
};

}  // namespace vantu::browser
