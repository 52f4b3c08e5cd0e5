#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Error.h"
#include "platform/Download.h"
#include "platform/Geometry.h"
#include "platform/MainLoop.h"

namespace vantu::platform {

class Window;

enum class CachePolicy { protocolDefault, reloadRevalidatingCacheData, reloadIgnoringCacheData };

struct URLRequest {
    std::string url;
    CachePolicy cachePolicy = CachePolicy::protocolDefault;
    Duration timeout = std::chrono::seconds(60);
};

// What the engine knows about a frame that sends a message or asks for a device (never what
// the page's script claims).
struct FrameOrigin {
    bool isMainFrame = false;
    std::string frameURL;
    // The document's security origin; empty parts for an opaque one.
    std::string protocol;  // without the colon, e.g. "https"
    std::string host;
    int port = 0;          // 0: no explicit port
    bool operator==(const FrameOrigin&) const = default;
};

enum class NavigationType { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };

struct NavigationAction {
    // Empty when the request has no URL.
    std::string url;
    NavigationType type = NavigationType::other;
    bool userGesture = false;
    // Whether the navigating frame is the main frame; none when the engine cannot tell at
    // this stage (the response stage then decides for outside documents).
    std::optional<bool> targetIsMainFrame;
    bool shouldPerformDownload = false;
    bool isRedirect = false;
    // For a new-window request: the frame that asked for it, as the engine knows it; none when
    // that frame could not be told.
    std::optional<FrameOrigin> sourceFrame;
};

enum class NavigationDecision { allow, cancel, download };

struct NavigationResponse {
    std::string url;
    std::string mimeType;
    bool canShowMimeType = true;
    // True only for the main frame's document.
    bool isMainFrameDocument = true;
};

enum class ResponseDecision { allow, ignore, download };

struct ScriptResult {
    std::optional<nlohmann::json> value;
    std::optional<common::Error> error;
};


// A message posted to the page-facing channel, with its sending frame.
struct ScriptMessage {
    nlohmann::json body;
    FrameOrigin frame;
};

struct UserScript {
    enum class Injection { documentStart, documentEnd };
    std::string source;
    Injection injection = Injection::documentEnd;
    bool mainFrameOnly = true;
};

enum class ScriptDialogKind { alert, confirm, prompt };

struct ScriptDialog {
    ScriptDialogKind kind = ScriptDialogKind::alert;
    std::string message;
    std::string defaultText;
};

// Confirmed: confirm answers true / prompt answers `text`. A prompt answered with none
// gives the page null.
struct ScriptDialogAnswer {
    bool confirmed = false;
    std::optional<std::string> text;
};

struct MediaPermissionRequest {
    bool audio = false;
    bool video = false;
    // The requesting frame, when the request could be attributed to one.
    std::optional<FrameOrigin> frame;
};

enum class PermissionDecision { prompt, grant, deny };

struct FileChooserRequest {
    bool allowsMultipleSelection = false;
    bool allowsDirectories = false;
};

// A PNG image in device pixels.
struct Image {
    int width = 0;
    int height = 0;
    double scale = 1;
    std::vector<std::uint8_t> png;
};

class WebView {
public:
    virtual ~WebView() = default;

    virtual void load(const URLRequest& request) = 0;
    // Loads a document with no base address when `baseURL` is none.
    virtual void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    virtual void reload() = 0;
    // Reloads bypassing cached data.
    virtual void reloadFromOrigin() = 0;
    virtual void stopLoading() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;

    virtual std::optional<std::string> url() const = 0;
    virtual std::string title() const = 0;
    virtual double estimatedProgress() const = 0;
    virtual bool isLoading() const = 0;
    virtual double pageZoom() const = 0;
    virtual void setPageZoom(double zoom) = 0;
    virtual Size viewSize() const = 0;
    // The window showing this view, if any.
    virtual Window* window() const = 0;

    virtual void addUserScript(const UserScript& script) = 0;
    virtual void evaluateScript(const std::string& script, std::function<void(ScriptResult)> done = {}) = 0;
    // Runs `body` as an async function in the page world with named arguments. Arguments may be
    // text, numbers or objects of those: the engine refuses booleans and arrays.
    virtual void callAsyncFunction(const std::string& body, const nlohmann::json& arguments,
                                   std::function<void(ScriptResult)> done = {}) = 0;
    // The visible area at device pixels; no image comes with the engine's error, if it gave one.
    virtual void takeSnapshot(std::function<void(std::optional<Image>, std::optional<common::Error>)> done) = 0;
    // Mutes the page and pauses its playing media; resuming plays only what was paused here.
    virtual void setMediaSuspended(bool suspended) = 0;
    virtual void setPageBackground(Color color) = 0;

    // Delegate duties, set by the owner. Unset decisions allow.
    std::function<NavigationDecision(const NavigationAction&)> onNavigationAction;
    std::function<ResponseDecision(const NavigationResponse&)> onNavigationResponse;
    std::function<void()> onProvisionalStart;
    std::function<void()> onCommit;
    std::function<void()> onFinish;
    // A failed load, with the address it was loading (empty when the engine named none).
    std::function<void(const common::Error&, const std::string& failingURL)> onFail;
    std::function<void()> onContentProcessTerminated;
    std::function<void()> onURLChange;
    std::function<void()> onTitleChange;
    std::function<void()> onProgressChange;
    std::function<void()> onLoadingChange;
    // A person pressed a pointer button, touched or pressed a key in the view, before the page
    // hears of it. A script cannot cause this.
    std::function<void()> onUserInput;
    std::function<void(const ScriptMessage&)> onScriptMessage;
    std::function<void(const ScriptDialog&, std::function<void(ScriptDialogAnswer)>)> onScriptDialog;
    // Answers the new web view for a popup, or none to refuse it.
    std::function<std::shared_ptr<WebView>(const NavigationAction&)> onCreateWebView;
    std::function<void()> onClose;
    // The engine's camera or microphone request, attributed to its frame where that can be
    // told. The answer grants or denies; the delegate asks the user itself where it must.
    std::function<void(const MediaPermissionRequest&, std::function<void(PermissionDecision)>)>
        onMediaPermissionRequest;
    // A request tagged with its frame, before the engine hears of it: false refuses it there, so
    // the engine never remembers a refusal for the frame's origin. Unset refuses.
    std::function<bool(const MediaPermissionRequest&)> onMediaRequestTagged;
    std::function<void(const FileChooserRequest&,
                       std::function<void(std::optional<std::vector<std::string>>)>)>
        onFileChooser;
    std::function<void(std::shared_ptr<Download>)> onDownloadStarted;
};

}  // namespace vantu::platform
