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
    int port = 0;  // 0: no explicit port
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

class WebView;

// Hears a web view's events and answers its questions. Every method has the answer the engine
// gets from a view that has no delegate.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    virtual NavigationDecision decideNavigation(WebView&, const NavigationAction&) { return NavigationDecision::allow; }
    virtual ResponseDecision decideResponse(WebView&, const NavigationResponse& response) {
        return response.canShowMimeType ? ResponseDecision::allow : ResponseDecision::download;
    }
    virtual void provisionalStarted(WebView&) {}
    virtual void committed(WebView&) {}
    virtual void finished(WebView&) {}
    // A failed load, with the address it was loading (empty when the engine named none).
    virtual void failed(WebView&, const common::Error&, const std::string& /*failingURL*/) {}
    virtual void contentProcessTerminated(WebView&) {}
    virtual void urlChanged(WebView&) {}
    virtual void titleChanged(WebView&) {}
    virtual void progressChanged(WebView&) {}
    virtual void loadingChanged(WebView&) {}
    // A person pressed a pointer button, touched or pressed a key in the view, before the page
    // hears of it. A script cannot cause this.
    virtual void userInput(WebView&) {}
    virtual void scriptMessageReceived(WebView&, const ScriptMessage&) {}
    // False leaves the dialog to the engine; true promises one answer.
    virtual bool runScriptDialog(WebView&, const ScriptDialog&, std::function<void(ScriptDialogAnswer)>) {
        return false;
    }
    // Answers the new web view for a popup, or none to refuse it.
    virtual std::shared_ptr<WebView> createWebView(WebView&, const NavigationAction&) { return nullptr; }
    virtual void closeRequested(WebView&) {}
    // The engine's camera or microphone request, attributed to its frame where that can be
    // told. The answer grants or denies; the delegate asks the user itself where it must.
    virtual void mediaPermissionRequested(WebView&, const MediaPermissionRequest&,
                                          std::function<void(PermissionDecision)> answer) {
        answer(PermissionDecision::deny);
    }
    // A request tagged with its frame, before the engine hears of it: false refuses it there, so
    // the engine never remembers a refusal for the frame's origin.
    virtual bool mediaRequestTagged(WebView&, const MediaPermissionRequest&) { return false; }
    // False leaves the choice to the engine; true promises one answer.
    virtual bool runFileChooser(WebView&, const FileChooserRequest&,
                                std::function<void(std::optional<std::vector<std::string>>)>) {
        return false;
    }
    virtual void downloadStarted(WebView&, std::shared_ptr<Download> download) { download->cancel(); }
};

// What a view answers once the delegate it was given has gone: it refuses everything, and a
// page waiting for an answer gets the cancelled one at once.
class GoneWebViewDelegate : public WebViewDelegate {
public:
    NavigationDecision decideNavigation(WebView&, const NavigationAction&) override {
        return NavigationDecision::cancel;
    }
    ResponseDecision decideResponse(WebView&, const NavigationResponse&) override { return ResponseDecision::ignore; }
    bool runScriptDialog(WebView&, const ScriptDialog&, std::function<void(ScriptDialogAnswer)> answer) override {
        answer({});
        return true;
    }
    bool runFileChooser(WebView&, const FileChooserRequest&,
                        std::function<void(std::optional<std::vector<std::string>>)> answer) override {
        answer(std::nullopt);
        return true;
    }
};

// A view's weak hold on its delegate, which it locks once for each event.
class WebViewDelegateLink {
public:
    void set(std::weak_ptr<WebViewDelegate> delegate) {
        delegate_ = std::move(delegate);
        given_ = true;
    }
    std::shared_ptr<WebViewDelegate> lock() const { return delegate_.lock(); }

    // Tells the delegate, kept alive for the call; without one, the view answers as one that
    // never had a delegate, or as one whose delegate has gone.
    template <class Tell>
    decltype(auto) report(Tell&& tell) const {
        static WebViewDelegate none;
        static GoneWebViewDelegate gone;
        auto target = delegate_.lock();
        return tell(target ? *target : given_ ? static_cast<WebViewDelegate&>(gone) : none);
    }

private:
    std::weak_ptr<WebViewDelegate> delegate_;
    bool given_ = false;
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

    // The one delegate of this view, held weakly.
    virtual void setDelegate(std::weak_ptr<WebViewDelegate> delegate) = 0;
};

}  // namespace vantu::platform
