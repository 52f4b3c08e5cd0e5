/*
 * Wraps WebKitGTK's web view and its downloads in the toolkit-neutral interfaces the core works
 * with. Commands flow down through the overridden methods to the wrapped view, while engine events
 * come back through static signal handlers that receive the adapter as user data. Script messages
 * and downloads enter separately, through the two deliver methods. The adapter holds shared
 * ownership of download objects, whereas each download points back to its adapter with a plain
 * pointer.
 */
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "gtk/Compat.h"
#include "platform/MainLoop.h"
#include "platform/WebView.h"

namespace vantu::gtkui {

class AdwWindowAdapter;

// A WebKitWebView behind the platform web view. It translates the engine's signals into the
// core's delegate calls and decides nothing itself.
class WebKitWebViewAdapter : public platform::WebView {
public:
    // Takes a floating or new reference to `view`.
    WebKitWebViewAdapter(WebKitWebView* view, platform::MainLoop& loop);
    ~WebKitWebViewAdapter() override;

    // Borrowed pointer: a caller that keeps it beyond the adapter's life needs its own
    // g_object_ref.
    WebKitWebView* widget() const { return view_; }
    // The window is not owned and may be null, so it has to be cleared or replaced here before the
    // window it points to is destroyed.
    void setHostWindow(AdwWindowAdapter* window) { host_ = window; }
    // Messages of the frame-tagged page channel arrive here.
    void deliverScriptMessage(const platform::ScriptMessage& message);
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
    // An absent URL is distinguishable from an empty one, unlike title(), whose plain string
    // cannot express that difference.
    std::optional<std::string> url() const override;
    std::string title() const override;
    double estimatedProgress() const override;
    bool isLoading() const override;
    double pageZoom() const override;
    void setPageZoom(double zoom) override;
    platform::Size boundsSize() const override;
    platform::Window* window() const override;
    void addUserScript(const platform::UserScript& script) override;
    void evaluateScript(const std::string& script, std::function<void(platform::ScriptResult)> done) override;
    // Values travel as JSON beside the body, so callers need not escape them into script text as
    // they would with evaluateScript().
    void callAsyncFunction(const std::string& body, const nlohmann::json& arguments,
                           std::function<void(platform::ScriptResult)> done) override;
    void takeSnapshot(std::function<void(std::optional<platform::Image>)> done) override;
    void setMediaSuspended(bool suspended) override;
    void setUnderPageBackground(platform::Color color) override;

    // Converts an engine error into the core's error record.
    static common::Error errorFrom(const GError* error);

private:
    // GObject signals call plain C functions, hence static members with a trailing gpointer. In
    // the handlers returning gboolean, TRUE tells WebKit the signal was handled and suppresses its
    // default behaviour.
    static gboolean handleDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void handleLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean handleLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean handleLoadFailedWithTLSErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
    static gboolean handleScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean handlePermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean handleRunFileChooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer);
    static void handleProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    // Returning null refuses the new window the page asked for.
    static GtkWidget* handleCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void handleClose(WebKitWebView*, gpointer);
    // Property changes share this signature; the GParamSpec carries the name of the property that
    // changed.
    static void handleNotify(GObject*, GParamSpec*, gpointer);
    static gboolean handleUserMessage(WebKitWebView*, WebKitUserMessage*, gpointer);
    // The engine's permission request names no frame; the web-process extension tags each
    // camera or microphone request before the engine sees it (src/webext/MediaRequestTag.cpp).
    platform::MediaPermissionRequest attributeMediaRequest(bool audio, bool video);
    void askForMedia(WebKitPermissionRequest* request, const platform::MediaPermissionRequest& info);

    void armTimeout(platform::Duration timeout);
    void disarmTimeout();

    WebKitWebView* view_;
    // Held by reference, so the loop must outlive the adapter.
    platform::MainLoop& loop_;
    AdwWindowAdapter* host_ = nullptr;
    // Lives on the heap apart from the adapter, so a late callback holding its own reference can
    // test it without touching a destroyed object.
    AliveToken alive_ = std::make_shared<bool>(true);
    platform::MainLoop::TimerId timeout_ = 0;
    bool timedOut_ = false;
    bool loadFailed_ = false;
    bool mediaSuspended_ = false;
    std::vector<std::shared_ptr<platform::Download>> downloads_;
    struct MediaTag {
        std::string id;
        bool isMainFrame = false;
        std::string protocol;
        std::string host;
        int port = 0;
        gint64 taggedAt = 0;
    };
    // Camera and microphone requests in flight, oldest first.
    std::deque<MediaTag> mediaTags_;
};

// A WebKitDownload behind the platform download.
class Download : public platform::Download, public std::enable_shared_from_this<Download> {
public:
    Download(WebKitDownload* download, WebKitWebViewAdapter* view);
    ~Download() override;
    // Kept apart from construction because shared_from_this() throws until a shared_ptr owns the
    // object. The callback receives a plain pointer; if it drops the last shared reference, the
    // download is destroyed during the call.
    void connect(std::function<void(Download*)> onDone);
    std::string suggestedFilename() const override;
    std::optional<std::string> sourceURL() const override;
    platform::WebView* webView() const override { return view_; }
    void cancel() override;

private:
    WebKitDownload* download_;
    // Does not keep the adapter alive, so webView() is usable only while the adapter exists.
    WebKitWebViewAdapter* view_;
    std::string suggested_;
    std::function<void(Download*)> onDone_;
    bool failed_ = false;
};

}  // namespace vantu::gtkui
