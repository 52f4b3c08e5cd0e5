/*
 * Puts a WebKitGTK web view behind the platform's web view. Calls from the core go to the engine,
 * and engine signals come back through static handlers that build plain records, hand them to the
 * delegate with report and apply its answer where one is needed. Loads share two flags and one
 * timer, so that a time-out or failure is not followed by a report of success. Frame tags arrive
 * as user messages and are recorded for the camera, microphone and new-window requests that
 * follow. Asynchronous script and snapshot results check a weak alive token before they reach the
 * caller.
 */
#include "gtk/webview/WebKitWebViewAdapter.h"

#include <cmath>

#include "common/Configuration.h"
#include "gtk/app/AdwWindowAdapter.h"
#include "gtk/webview/ExtensionVariants.h"
#include "gtk/webview/JavaScriptValues.h"
#include "gtk/webview/WebKitDownloadAdapter.h"
#include "gtk/webview/WebKitErrors.h"
#include "page-scripts/PageScripts.h"
#include "protocol/ExtensionProtocol.h"

namespace vantu::gtkui {
namespace {

namespace Read = page::ExtensionMessageReader;

// A message's parameters as plain values, for the core's reader.
page::ExtensionFields fieldsOf(WebKitUserMessage* message) {
    return ExtensionVariants::fields(webkit_user_message_get_parameters(message));
}

// Isolated world in which media suspension keeps what it paused, out of the page's reach.
constexpr const char* mediaWorld = "vantu-media";

// Gives the engine's navigation type in the platform's terms; a value without a counterpart,
// including one the engine may add later, becomes other.
platform::NavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return platform::NavigationType::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return platform::NavigationType::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return platform::NavigationType::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return platform::NavigationType::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return platform::NavigationType::formResubmitted;
    default: return platform::NavigationType::other;
    }
}

// What a script call needs when its answer arrives. It is allocated by the caller, travels through
// the engine as user data and is freed in scriptFinished, so a call must end there exactly once.
struct ScriptCall {
    WeakAlive alive;
    std::function<void(platform::ScriptResult)> done;
    // Selects the finish function, which must match the call that was started.
    bool async;
};

// Completes both kinds of script call. The finish function runs even when the adapter is gone, so
// the engine's result is still collected; only the callback is skipped. An empty callback is
// accepted.
void scriptFinished(GObject* source, GAsyncResult* res, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = call->async
                          ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error)
                          : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
    auto result = JavaScriptValues::result(value, error);
    if (call->alive.lock() && call->done) call->done(std::move(result));
}

}  // namespace

WebKitWebViewAdapter::WebKitWebViewAdapter(WebKitWebView* view, platform::MainLoop& loop) : view_(view), loop_(loop) {
    // Takes over the floating reference of a new widget, or adds one to a view already owned; the
    // destructor gives it back.
    g_object_ref_sink(view_);
    if (auto lifetime = common::configuration().windowTagLifetime) windowOpens_.lifetime = *lifetime;
    const std::pair<const char*, GCallback> handlers[] = {
        {"decide-policy", G_CALLBACK(handleDecidePolicy)},
        {"load-changed", G_CALLBACK(handleLoadChanged)},
        {"load-failed", G_CALLBACK(handleLoadFailed)},
        {"load-failed-with-tls-errors", G_CALLBACK(handleLoadFailedWithTLSErrors)},
        {"script-dialog", G_CALLBACK(handleScriptDialog)},
        {"permission-request", G_CALLBACK(handlePermissionRequest)},
        {"run-file-chooser", G_CALLBACK(handleRunFileChooser)},
        {"web-process-terminated", G_CALLBACK(handleProcessTerminated)},
        {"create", G_CALLBACK(handleCreate)},
        {"close", G_CALLBACK(handleClose)},
        {"user-message-received", G_CALLBACK(handleUserMessage)},
        {"notify::uri", G_CALLBACK(handleNotify)},
        {"notify::title", G_CALLBACK(handleNotify)},
        {"notify::estimated-load-progress", G_CALLBACK(handleNotify)},
        {"notify::is-loading", G_CALLBACK(handleNotify)},
    };
    // The four notify signals share one handler, which tells them apart by property name.
    for (const auto& [signal, handler] : handlers) connections_.emplace_back(view_, signal, handler, this);
    // Watches, ahead of the page, for input only a person can give; the events go on unchanged.
    GtkEventController* input = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
    // The widget takes ownership of the controller, so there is no unref here, and the connection
    // below relies on the view keeping it alive.
    gtk_widget_add_controller(GTK_WIDGET(view_), input);
    connections_.emplace_back(input, "event", G_CALLBACK(handleInput), this);
    // Pages may ask for the camera and microphone; the delegate decides who gets asked.
    if (WebKitSettings* settings = webkit_web_view_get_settings(view_)) {
        webkit_settings_set_enable_media_stream(settings, TRUE);
        // Development and tests only: fake devices where the machine has none.
        if (const char* mock = g_getenv("VANTU_MOCK_CAPTURE_DEVICES"); mock && g_strcmp0(mock, "1") == 0)
            webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    }
}

// The timer and the signal handlers both lead back to this object, so they are stopped first. The
// view is let go last, because the connections still refer to it and to its controller.
WebKitWebViewAdapter::~WebKitWebViewAdapter() {
    disarmTimeout();
    connections_.clear();
    g_object_unref(view_);
}

// Wraps an engine download and keeps it in downloads_ until its finish signal. The delegate should
// set the callbacks in downloadStarted, since a destination question that finds no
// onDecideDestination cancels the download.
void WebKitWebViewAdapter::deliverDownload(WebKitDownload* download) {
    auto record = std::make_shared<WebKitDownloadAdapter>(download, this);
    downloads_.push_back(record);
    record->connect([this](WebKitDownloadAdapter* done) {
        std::erase_if(downloads_, [done](auto& d) { return d.get() == done; });
    });
    report(&platform::WebViewDelegate::downloadStarted, record);
}

// Limits the time of the current load, replacing an earlier timer. With a time-out of 30 seconds,
// a load that finishes or fails at 12 is disarmed by its handler. One still running at 30 is
// marked in timedOut_, stopped and reported as timed out, and the failure caused by that stop is
// swallowed in handleLoadFailed.
void WebKitWebViewAdapter::armTimeout(platform::Duration timeout) {
    disarmTimeout();
    timedOut_ = false;
    WeakAlive alive = alive_;
    timeout_ = loop_.startTimer(timeout, [this, alive] {
        if (!alive.lock()) return;
        timeout_ = 0;
        if (!webkit_web_view_is_loading(view_)) return;
        // The engine has no per-request time-out: stop the load and report one.
        timedOut_ = true;
        // The flag has to be set before this call, because the stop itself makes the load fail.
        webkit_web_view_stop_loading(view_);
        report(&platform::WebViewDelegate::failed, common::URLError::timedOut(), requestedURL_);
    });
}

// Zero stands for no timer, so repeated calls do nothing.
void WebKitWebViewAdapter::disarmTimeout() {
    if (timeout_) loop_.cancelTimer(timeout_);
    timeout_ = 0;
}

void WebKitWebViewAdapter::load(const platform::URLRequest& request) {
    WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest);
    // The engine gives no headers for an address that is not HTTP, and the load then goes on
    // without a cache rule.
    if (headers) {
        // Revalidating sends max-age=0 and ignoring sends no-cache; with other policies the header
        // is left as the engine made it. This has to happen before the request is handed over.
        if (request.cachePolicy == platform::CachePolicy::reloadRevalidatingCacheData)
            soup_message_headers_replace(headers, "Cache-Control", "max-age=0");
        else if (request.cachePolicy == platform::CachePolicy::reloadIgnoringCacheData)
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    }
    webkit_web_view_load_request(view_, uriRequest);
    g_object_unref(uriRequest);
    // Known from here on, so a time-out that comes before the engine's start event can name the
    // address; start and redirect events overwrite it.
    requestedURL_ = request.url;
    armTimeout(request.timeout);
}

// Content given directly starts no time-out, unlike load. Without a base address, relative links
// in the markup have nothing to resolve against.
void WebKitWebViewAdapter::loadHTML(const std::string& html, const std::optional<std::string>& baseURL) {
    webkit_web_view_load_html(view_, html.c_str(), baseURL ? baseURL->c_str() : nullptr);
}

void WebKitWebViewAdapter::reload() { webkit_web_view_reload(view_); }
void WebKitWebViewAdapter::reloadFromOrigin() { webkit_web_view_reload_bypass_cache(view_); }
void WebKitWebViewAdapter::stopLoading() { webkit_web_view_stop_loading(view_); }
bool WebKitWebViewAdapter::canGoBack() const { return webkit_web_view_can_go_back(view_); }
bool WebKitWebViewAdapter::canGoForward() const { return webkit_web_view_can_go_forward(view_); }
void WebKitWebViewAdapter::goBack() { webkit_web_view_go_back(view_); }
void WebKitWebViewAdapter::goForward() { webkit_web_view_go_forward(view_); }

std::optional<std::string> WebKitWebViewAdapter::url() const {
    const char* uri = webkit_web_view_get_uri(view_);
    // The engine has no address before the first load; null and empty both become none.
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

std::string WebKitWebViewAdapter::title() const { return text(webkit_web_view_get_title(view_)); }
double WebKitWebViewAdapter::estimatedProgress() const { return webkit_web_view_get_estimated_load_progress(view_); }
bool WebKitWebViewAdapter::isLoading() const { return webkit_web_view_is_loading(view_); }
double WebKitWebViewAdapter::pageZoom() const { return webkit_web_view_get_zoom_level(view_); }
void WebKitWebViewAdapter::setPageZoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

platform::Size WebKitWebViewAdapter::viewSize() const {
    return {static_cast<double>(gtk_widget_get_width(GTK_WIDGET(view_))),
            static_cast<double>(gtk_widget_get_height(GTK_WIDGET(view_)))};
}

platform::Window* WebKitWebViewAdapter::window() const { return host_; }

void WebKitWebViewAdapter::addUserScript(const platform::UserScript& script) {
    auto* manager = webkit_web_view_get_user_content_manager(view_);
    // The two nulls are the allow and block lists, so the script is not limited to certain
    // addresses. The manager keeps its own reference, which is why the local one is dropped below.
    auto* userScript = webkit_user_script_new(
        script.source.c_str(),
        script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        script.injection == platform::UserScript::Injection::documentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                           : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, userScript);
    webkit_user_script_unref(userScript);
}

// Runs in the page's own script world, since no world name is given, and so sees the page's
// globals. The length of -1 makes the engine read up to the terminating zero. The answer arrives
// in scriptFinished.
void WebKitWebViewAdapter::evaluateScript(const std::string& script, std::function<void(platform::ScriptResult)> done) {
    auto* call = new ScriptCall{alive_, std::move(done), false};
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, scriptFinished, call);
}

// Unlike evaluateScript, this takes the inside of an async function: it may await, gives its
// result with return and sees the arguments by name. The engine answers when the function's
// promise settles, and the true in ScriptCall selects the matching finish function.
void WebKitWebViewAdapter::callAsyncFunction(const std::string& body, const nlohmann::json& arguments,
                                             std::function<void(platform::ScriptResult)> done) {
    auto* call = new ScriptCall{alive_, std::move(done), true};
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, JavaScriptValues::arguments(arguments),
                                                   nullptr, nullptr, nullptr, scriptFinished, call);
}

namespace {

// Cairo calls this for one chunk after another; appending them in order builds the whole file in
// the vector behind closure.
cairo_status_t appendPNG(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The snapshot as PNG, taking its texture. The pixels are held twice only while they are read
// out of the texture, which is dropped before the encoding; cairo's encoder works a row at a
// time, so no converted copy of the image is made.
std::optional<std::vector<std::uint8_t>> encodeSnapshot(GdkTexture* texture) {
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    // A failed creation gives a surface in an error state, not null, so the status is checked
    // before use and the destroy below fits both paths. At 800 by 600 pixels, a row takes 3,200
    // bytes and the surface 1,920,000.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::optional<std::vector<std::uint8_t>> png;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        // Writing straight into cairo's memory needs a flush before and a dirty mark after, or
        // cairo may work from stale contents.
        cairo_surface_flush(surface);
        // Both are premultiplied ARGB in native byte order, so this is a plain copy.
        gdk_texture_download(texture, cairo_image_surface_get_data(surface),
                             static_cast<gsize>(cairo_image_surface_get_stride(surface)));
        cairo_surface_mark_dirty(surface);
    }
    g_object_unref(texture);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        std::vector<std::uint8_t> bytes;
        if (cairo_surface_write_to_png_stream(surface, appendPNG, &bytes) == CAIRO_STATUS_SUCCESS)
            png = std::move(bytes);
    }
    cairo_surface_destroy(surface);
    return png;
}

}  // namespace

// Captures the visible part of the page and answers with an image, with the engine's error, or
// with neither when the picture could not be encoded. Once the adapter is gone, the picture is
// still collected but the callback is not run.
void WebKitWebViewAdapter::takeSnapshot(
    std::function<void(std::optional<platform::Image>, std::optional<common::Error>)> done) {
    struct Snapshot {
        WeakAlive alive;
        std::function<void(std::optional<platform::Image>, std::optional<common::Error>)> done;
        double scale;
    };
    // The scale factor is read now, so the image carries the scale of the moment it was asked for.
    auto* data =
        new Snapshot{alive_, std::move(done), static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(view_)))};
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer user) {
            std::unique_ptr<Snapshot> snapshot(static_cast<Snapshot*>(user));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &error);
            std::optional<platform::Image> image;
            std::optional<common::Error> failure;
            if (texture) {
                // The size is read first, because encodeSnapshot releases the texture.
                const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
                if (auto png = encodeSnapshot(texture))
                    image = platform::Image{width, height, snapshot->scale, std::move(*png)};
            } else if (error) {
                failure = common::Error{common::ErrorKind::webEngine, error->code, text(error->message)};
            }
            if (error) g_error_free(error);
            if (snapshot->alive.lock()) snapshot->done(std::move(image), std::move(failure));
        },
        data);
}

// Mutes the view and runs the suspend script, or unmutes it and runs the resume script. A call
// that repeats the current state returns early, so the two scripts are started in turn and never
// twice in a row.
void WebKitWebViewAdapter::setMediaSuspended(bool suspended) {
    if (suspended == mediaSuspended_) return;
    mediaSuspended_ = suspended;
    webkit_web_view_set_is_muted(view_, suspended);
    // Loaded on the first change of state and then shared by all adapters in the process.
    static const std::string suspendBody = pagescripts::text("media-suspend.js");
    static const std::string resumeBody = pagescripts::text("media-resume.js");
    const std::string& body = suspended ? suspendBody : resumeBody;
    // Both scripts must run in the same world, since resume has to find what suspend kept there.
    // No callback is given, so the outcome of the script is ignored.
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   mediaWorld, nullptr, nullptr, nullptr, nullptr);
}

void WebKitWebViewAdapter::setPageBackground(platform::Color color) {
    GdkRGBA rgba{static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                 static_cast<float>(color.alpha)};
    webkit_web_view_set_background_color(view_, &rgba);
}

// Puts responses, plain navigations and new-window actions to the delegate and applies the answer
// before returning, so the decision needs no reference of its own. Each listed answer leads to
// exactly one of use, ignore or download, and TRUE keeps the engine from deciding by itself.
gboolean WebKitWebViewAdapter::handleDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                                  WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
        platform::NavigationResponse info;
        info.url = text(webkit_uri_response_get_uri(response));
        info.mimeType = text(webkit_uri_response_get_mime_type(response));
        info.canShowMimeType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
        info.isMainFrameDocument = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
        auto answer = self->report(&platform::WebViewDelegate::decideResponse, info);
        switch (answer) {
        case platform::ResponseDecision::allow: webkit_policy_decision_use(decision); break;
        case platform::ResponseDecision::ignore: webkit_policy_decision_ignore(decision); break;
        // Turning a response into a download interrupts the load, which then comes back through
        // handleLoadFailed as loadInterrupted.
        case platform::ResponseDecision::download: webkit_policy_decision_download(decision); break;
        }
        return TRUE;
    }
    auto* navigationDecision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigationDecision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    platform::NavigationAction info;
    info.url = text(request ? webkit_uri_request_get_uri(request) : nullptr);
    info.type = navigationType(webkit_navigation_action_get_navigation_type(action));
    info.userGesture = webkit_navigation_action_is_user_gesture(action);
    info.isRedirect = webkit_navigation_action_is_redirect(action);
    // A new-window action targets the window to be created, which is a main frame; for
    // ordinary navigations this engine version cannot tell the frame apart.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) info.targetIsMainFrame = true;
    auto answer = self->report(&platform::WebViewDelegate::decideNavigation, info);
    switch (answer) {
    case platform::NavigationDecision::allow: webkit_policy_decision_use(decision); break;
    case platform::NavigationDecision::cancel: webkit_policy_decision_ignore(decision); break;
    case platform::NavigationDecision::download: webkit_policy_decision_download(decision); break;
    }
    return TRUE;
}

// Turns the engine's load stages into delegate calls. A load with one redirect gives started,
// redirected, committed and finished; the redirect updates requestedURL_ and is not reported.
void WebKitWebViewAdapter::handleLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
        // The address being loaded now, which a time-out names.
        self->requestedURL_ = text(webkit_web_view_get_uri(self->view_));
        if (event == WEBKIT_LOAD_REDIRECTED) break;
        // A new load starts unmarked, even if an earlier failure was not followed by a finish.
        self->loadFailed_ = false;
        self->report(&platform::WebViewDelegate::provisionalStarted);
        break;
    case WEBKIT_LOAD_COMMITTED: self->report(&platform::WebViewDelegate::committed); break;
    case WEBKIT_LOAD_FINISHED:
        self->disarmTimeout();
        // The engine also ends a failed load with a finish; that load did not finish.
        if (self->loadFailed_) {
            self->loadFailed_ = false;
            break;
        }
        self->report(&platform::WebViewDelegate::finished);
        break;
    default: break;
    }
}

// Runs before the finish event of the same load, and loadFailed_ carries the failure over to that
// event. TRUE keeps the engine from showing its own error page.
gboolean WebKitWebViewAdapter::handleLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingURI, GError* error,
                                                gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    self->disarmTimeout();
    self->loadFailed_ = true;
    // The stop that ended a timed-out load fails as cancelled; the time-out was already reported.
    if (self->timedOut_) {
        self->timedOut_ = false;
        return TRUE;
    }
    self->report(&platform::WebViewDelegate::failed, errorFromEngine(error), text(failingURI));
    return TRUE;
}

// Marks the load as handleLoadFailed does, but with a fixed error, since this signal brings a
// certificate and flags instead of a GError.
gboolean WebKitWebViewAdapter::handleLoadFailedWithTLSErrors(WebKitWebView*, gchar* failingURI, GTlsCertificate*,
                                                             GTlsCertificateFlags, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    self->disarmTimeout();
    self->loadFailed_ = true;
    self->report(&platform::WebViewDelegate::failed, common::URLError::serverCertificateUntrusted(), text(failingURI));
    return TRUE;
}

// Offers the dialog to the delegate, whose return value tells the engine whether it was taken; on
// false the engine shows its own. The answer may come after this handler returns, and the page's
// script stays blocked until then.
gboolean WebKitWebViewAdapter::handleScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    platform::ScriptDialog info;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: info.kind = platform::ScriptDialogKind::alert; break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: info.kind = platform::ScriptDialogKind::prompt; break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: info.kind = platform::ScriptDialogKind::confirm; break;
    }
    info.message = text(webkit_script_dialog_get_message(dialog));
    if (info.kind == platform::ScriptDialogKind::prompt)
        info.defaultText = text(webkit_script_dialog_prompt_get_default_text(dialog));
    // Held until the answer is given, or dropped with it when the engine is left to ask.
    std::shared_ptr<WebKitScriptDialog> held(webkit_script_dialog_ref(dialog), webkit_script_dialog_unref);
    const auto kind = info.kind;
    return self->report(&platform::WebViewDelegate::runScriptDialog, info,
                        [held, kind](platform::ScriptDialogAnswer answer) {
                            if (kind == platform::ScriptDialogKind::confirm)
                                webkit_script_dialog_confirm_set_confirmed(held.get(), answer.confirmed);
                            // Without a text the prompt is left unset, which the script sees as
                            // null.
                            if (kind == platform::ScriptDialogKind::prompt && answer.text)
                                webkit_script_dialog_prompt_set_text(held.get(), answer.text->c_str());
                            // Has to come last: closing lets the script go on with whatever has
                            // been set by then.
                            webkit_script_dialog_close(held.get());
                        });
}

// Denies requests other than camera and microphone use, such as location, without asking, and puts
// the rest to the delegate. The type test has to come before the display test, whose cast is valid
// only for a user media request.
gboolean WebKitWebViewAdapter::handlePermissionRequest(WebKitWebView*, WebKitPermissionRequest* request,
                                                       gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    // Screen capture is not a camera or microphone request: nobody is asked for it.
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ||
        webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    platform::MediaPermissionRequest info;
    info.audio = webkit_user_media_permission_is_for_audio_device(media);
    info.video = webkit_user_media_permission_is_for_video_device(media);
    // The frame comes from the tags that receiveMediaTag recorded, so a tag has to arrive before
    // its request.
    info.frame = self->mediaRequests_.attribute(self->loop_.now());
    g_object_ref(request);
    self->report(&platform::WebViewDelegate::mediaPermissionRequested, info,
                 [request](platform::PermissionDecision decision) {
                     if (decision == platform::PermissionDecision::grant)
                         webkit_permission_request_allow(request);
                     else
                         webkit_permission_request_deny(request);
                     g_object_unref(request);
                 });
    return TRUE;
}

// Sorts messages by name. Script messages and media tags get a reply, while window openings and
// ended media requests only update the records, and are passed over when their fields cannot be
// read. An unknown name returns FALSE, which leaves the message to the engine's default handling.
gboolean WebKitWebViewAdapter::handleUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    const char* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, protocol::pageMessage) == 0) {
        self->receivePageMessage(message);
    } else if (g_strcmp0(name, protocol::mediaRequest) == 0) {
        self->receiveMediaTag(message);
    } else if (g_strcmp0(name, protocol::windowOpen) == 0) {
        if (auto tag = Read::readWindowOpen(fieldsOf(message)))
            self->windowOpens_.record(std::move(tag->url), std::move(tag->frame), self->loop_.now());
    } else if (g_strcmp0(name, protocol::mediaRequestDone) == 0) {
        if (auto id = Read::readMediaDone(fieldsOf(message))) self->mediaRequests_.settle(*id);
    } else {
        return FALSE;
    }
    return TRUE;
}

void WebKitWebViewAdapter::receivePageMessage(WebKitUserMessage* message) {
    // Holds the message through the delegate call, so that it is still there to be answered.
    g_object_ref(message);
    if (auto parsed = Read::readScriptMessage(fieldsOf(message))) {
        try {
            report(&platform::WebViewDelegate::scriptMessageReceived, *parsed);
        } catch (...) {
            // Nothing may unwind through the engine's signal emission.
        }
    }
    // Every message is answered alike, so a page cannot tell accepted messages from ignored ones.
    webkit_user_message_send_reply(message, webkit_user_message_new(protocol::pageReply, nullptr));
    g_object_unref(message);
}

// A tagged request is put to the delegate at once, with its own frame: one it would refuse never
// reaches the engine, which would otherwise remember the refusal for the frame's origin and
// turn the main frame of that origin away later without asking. One it lets through is recorded
// before the reply, since the engine hears of the request only after it.
void WebKitWebViewAdapter::receiveMediaTag(WebKitUserMessage* message) {
    auto tag = Read::readMediaTag(fieldsOf(message));
    bool proceed = false;
    // A tag that cannot be read is not put to the delegate and leaves proceed false, so the sender
    // still gets a reply, and it is a refusal.
    if (tag) {
        platform::MediaPermissionRequest request;
        request.frame = tag->frame;
        proceed = report(&platform::WebViewDelegate::mediaRequestTagged, request);
    }
    if (proceed) mediaRequests_.record(tag->id, tag->frame, loop_.now());
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", protocol::key::proceed, g_variant_new_boolean(proceed));
    webkit_user_message_send_reply(
        message, webkit_user_message_new(protocol::mediaRequestReply, g_variant_builder_end(&fields)));
}

// The delegate's return value tells the engine whether the request was taken, as with script
// dialogs, and the paths may be given after this handler has returned.
gboolean WebKitWebViewAdapter::handleRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    platform::FileChooserRequest info;
    info.allowsMultipleSelection = webkit_file_chooser_request_get_select_multiple(request);
    // Pages cannot ask this engine for folders.
    info.allowsDirectories = false;
    // Held until the answer is given, or dropped with it when the engine is left to ask.
    std::shared_ptr<WebKitFileChooserRequest> held(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request)), g_object_unref);
    return self->report(&platform::WebViewDelegate::runFileChooser, info,
                        [held](std::optional<std::vector<std::string>> paths) {
                            // An empty list counts as a cancel, just as no list does.
                            if (paths && !paths->empty()) {
                                std::vector<const char*> list;
                                for (auto& p : *paths) list.push_back(p.c_str());
                                // The engine reads the list up to a null. For two files it holds
                                // three pointers, and the strings behind them stay alive in paths
                                // during the call.
                                list.push_back(nullptr);
                                webkit_file_chooser_request_select_files(held.get(), list.data());
                            } else {
                                webkit_file_chooser_request_cancel(held.get());
                            }
                        });
}

void WebKitWebViewAdapter::handleProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    // Requests of the ended process will never report their end.
    self->mediaRequests_.clear();
    self->windowOpens_.clear();
    self->report(&platform::WebViewDelegate::contentProcessTerminated);
}

// Asks the delegate for a view to hold a page's new window and returns its widget. No view, or a
// view of another implementation, gives null, and the engine then opens no window.
GtkWidget* WebKitWebViewAdapter::handleCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    platform::NavigationAction info;
    info.url = text(request ? webkit_uri_request_get_uri(request) : nullptr);
    info.type = navigationType(webkit_navigation_action_get_navigation_type(action));
    info.userGesture = webkit_navigation_action_is_user_gesture(action);
    info.targetIsMainFrame = true;
    // Looked up by address and time among the recorded windowOpen messages, so the message has to
    // arrive before this signal for the opening frame to be found.
    info.sourceFrame = self->windowOpens_.attribute(info.url, self->loop_.now());
    auto created = self->report(&platform::WebViewDelegate::createWebView, info);
    auto* gtkView = dynamic_cast<WebKitWebViewAdapter*>(created.get());
    return gtkView ? GTK_WIDGET(gtkView->widget()) : nullptr;
}

void WebKitWebViewAdapter::handleClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    self->report(&platform::WebViewDelegate::closeRequested);
}

// Reports button presses, touches and keys as they begin, so a click counts once, at its press.
// Releases, motion and scrolling are not reported.
gboolean WebKitWebViewAdapter::handleInput(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
    case GDK_KEY_PRESS: self->report(&platform::WebViewDelegate::userInput); break;
    default: break;
    }
    return FALSE;
}

// The delegate learns only which property changed, not its new value, which it can read through
// url, title, estimatedProgress or isLoading.
void WebKitWebViewAdapter::handleNotify(GObject*, GParamSpec* property, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    const std::string name = g_param_spec_get_name(property);
    if (name == "uri")
        self->report(&platform::WebViewDelegate::urlChanged);
    else if (name == "title")
        self->report(&platform::WebViewDelegate::titleChanged);
    else if (name == "estimated-load-progress")
        self->report(&platform::WebViewDelegate::progressChanged);
    else if (name == "is-loading")
        self->report(&platform::WebViewDelegate::loadingChanged);
}

}  // namespace vantu::gtkui
