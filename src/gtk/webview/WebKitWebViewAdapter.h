#pragma once

#include <memory>
#include <vector>

#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"
#include "media/MediaRequestLedger.h"
#include "navigation/WindowOpenLedger.h"
#include "platform/MainLoop.h"
#include "platform/WebView.h"

namespace vantu::gtkui {

class AdwWindowAdapter;
class WebKitDownloadAdapter;

// A WebKitWebView behind the platform web view. It translates the engine's signals, and the
// messages of the web-process extension, into the core's delegate calls and decides nothing
// itself. Every signal handler it installs ends with it.
class WebKitWebViewAdapter : public platform::WebView {
public:
    // Takes a floating or new reference to `view`.
    WebKitWebViewAdapter(WebKitWebView* view, platform::MainLoop& loop);
    ~WebKitWebViewAdapter() override;
    WebKitWebViewAdapter(const WebKitWebViewAdapter&) = delete;
    WebKitWebViewAdapter& operator=(const WebKitWebViewAdapter&) = delete;

    WebKitWebView* widget() const { return view_; }
    void setHostWindow(AdwWindowAdapter* window) { host_ = window; }
    // Downloads the network session started for this view.
    void deliverDownload(WebKitDownload* download);

    void load(const platform::URLRequest& request) override;
    void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override;
    void reload() override;
    void reloadFromOrigin() override;
    void stopLoading() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    std::optional<std::string> url() const override;
    std::string title() const override;
    double estimatedProgress() const override;
    bool isLoading() const override;
    double pageZoom() const override;
    void setPageZoom(double zoom) override;
    platform::Size viewSize() const override;
    platform::Window* window() const override;
    void addUserScript(const platform::UserScript& script) override;
    void evaluateScript(const std::string& script, std::function<void(platform::ScriptResult)> done) override;
    void callAsyncFunction(const std::string& body, const nlohmann::json& arguments,
                           std::function<void(platform::ScriptResult)> done) override;
    void takeSnapshot(std::function<void(std::optional<platform::Image>, std::optional<common::Error>)> done) override;
    void setMediaSuspended(bool suspended) override;
    void setPageBackground(platform::Color color) override;
    void setDelegate(std::weak_ptr<platform::WebViewDelegate> delegate) override { delegate_.set(std::move(delegate)); }

private:
    // Tells the delegate of an event, with this view.
    template <class Method, class... Args>
    decltype(auto) report(Method method, Args&&... args) {
        return delegate_.report([&](platform::WebViewDelegate& delegate) -> decltype(auto) {
            return (delegate.*method)(*this, std::forward<Args>(args)...);
        });
    }

    static gboolean handleDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void handleLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean handleLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean handleLoadFailedWithTLSErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                                  gpointer);
    static gboolean handleScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean handlePermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean handleRunFileChooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer);
    static void handleProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static GtkWidget* handleCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void handleClose(WebKitWebView*, gpointer);
    static void handleNotify(GObject*, GParamSpec*, gpointer);
    static gboolean handleInput(GtkEventControllerLegacy*, GdkEvent*, gpointer);
    // The one handler of the extension's messages: the page channel and the media tags.
    static gboolean handleUserMessage(WebKitWebView*, WebKitUserMessage*, gpointer);
    void receivePageMessage(WebKitUserMessage* message);
    void receiveMediaTag(WebKitUserMessage* message);

    void armTimeout(platform::Duration timeout);
    void disarmTimeout();

    WebKitWebView* view_;
    platform::MainLoop& loop_;
    AdwWindowAdapter* host_ = nullptr;
    platform::WebViewDelegateLink delegate_;
    AliveToken alive_ = std::make_shared<bool>(true);
    platform::MainLoop::TimerId timeout_ = 0;
    bool timedOut_ = false;
    // The address of the last load asked for, named when its time-out ends it.
    std::string requestedURL_;
    bool loadFailed_ = false;
    bool mediaSuspended_ = false;
    std::vector<std::shared_ptr<WebKitDownloadAdapter>> downloads_;
    // Camera and microphone requests the extension tagged, until they end.
    media::MediaRequestLedger mediaRequests_;
    // Which frames asked for new windows, until the engine asks for them.
    navigation::WindowOpenLedger windowOpens_;
    // Last, so that the handlers go before anything they reach.
    std::vector<SignalConnection> connections_;
};

}  // namespace vantu::gtkui
