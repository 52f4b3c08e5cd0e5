/*
 * Connects one WebKitGTK web view to the platform's web view interface. Calls go straight to the
 * engine, while its signals arrive in static handlers that get the adapter as user data, translate
 * the arguments and ask or inform the delegate through optional callbacks. Answers that may come
 * later keep a reference to the engine's object and a weak token that tells whether the adapter
 * still exists. Load handlers share two flags, so that one load reports one outcome. Camera and
 * microphone requests take two steps: a tagged message first, then the engine's own permission
 * request, matched through a queue.
 */
#include "gtk/WebKitWebViewAdapter.h"

#include <cmath>

#include "gtk/AdwWindowAdapter.h"

namespace vantu::gtkui {
namespace {

// Isolated world in which media suspension keeps what it paused, out of the page's reach.
constexpr const char* mediaWorld = "vantu-media";

// Tagged camera and microphone requests (see src/webext/MediaRequestTag.cpp).
constexpr const char* mediaRequestMessage = "vantuMediaRequest";
// Carries the id of an earlier tagged request and removes its tag from the queue.
constexpr const char* mediaRequestDoneMessage = "vantuMediaRequestDone";
// A request whose end was never reported stops counting after this long.
constexpr gint64 mediaTagLifetime = 60 * G_USEC_PER_SEC;

platform::NavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return platform::NavigationType::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return platform::NavigationType::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return platform::NavigationType::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return platform::NavigationType::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return platform::NavigationType::formResubmitted;
    // Catches the engine's own "other" type and any value not listed above.
    default: return platform::NavigationType::other;
    }
}

// Takes ownership of both arguments and releases them. An error wins over a value. A script that
// returns undefined, or something without a JSON form, leaves the result with neither value nor
// error.
platform::ScriptResult scriptResult(JSCValue* value, GError* error) {
    platform::ScriptResult result;
    if (error) {
        result.error = WebKitWebViewAdapter::errorFrom(error);
        g_error_free(error);
        return result;
    }
    if (value && !jsc_value_is_undefined(value)) {
        char* json = jsc_value_to_json(value, 0);
        if (json) {
            // Exceptions are switched off, so text that does not parse comes back as a discarded
            // value, which is then not stored.
            auto parsed = nlohmann::json::parse(json, nullptr, false);
            if (!parsed.is_discarded()) result.value = std::move(parsed);
            g_free(json);
        }
    }
    if (value) g_object_unref(value);
    return result;
}

// Heap state of one running script, created by the caller and freed by scriptFinished. The async
// flag records which of the two engine calls was started, since each has its own finish function.
struct ScriptCall {
    WeakAlive alive;
    std::function<void(platform::ScriptResult)> done;
    bool async;
};

void scriptFinished(GObject* source, GAsyncResult* res, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    // The finish function runs even when the adapter is gone, because it hands over the value or
    // error that scriptResult must free.
    JSCValue* value = call->async
        ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error)
        : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
    auto result = scriptResult(value, error);
    // The caller hears nothing once the adapter has been destroyed, so done may refer to things
    // that live as long as it.
    if (call->alive.lock() && call->done) call->done(std::move(result));
}

// Builds the a{sv} the engine takes for named arguments: text, numbers and objects of those.
GVariant* argumentsVariant(const nlohmann::json& arguments) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (arguments.is_object()) {
        for (auto it = arguments.begin(); it != arguments.end(); ++it) {
            const auto& v = it.value();
            GVariant* value = nullptr;
            if (v.is_string()) value = g_variant_new_string(v.get<std::string>().c_str());
            else if (v.is_number_integer()) value = g_variant_new_int64(v.get<std::int64_t>());
            else if (v.is_number()) value = g_variant_new_double(v.get<double>());
            else if (v.is_object()) value = argumentsVariant(v);
            // A value of another kind, such as a boolean or an array, leaves value null and its
            // key is left out: {"a": 1, "b": true} passes just a. Anything but an object gives an
            // empty dictionary.
            if (value) g_variant_builder_add(&builder, "{sv}", it.key().c_str(), value);
        }
    }
    return g_variant_builder_end(&builder);
}

}  // namespace

// Maps engine errors to the codes the rest of the program compares against. A missing error and
// both kinds of cancellation, from the network and from GIO, become one cancelled error; a load
// stopped by a policy decision becomes the frame-load-interrupted error.
common::Error WebKitWebViewAdapter::errorFrom(const GError* error) {
    if (!error) return common::URLError::cancelled();
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return common::URLError::cancelled();
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) return common::URLError::cancelled();
    if (error->domain == WEBKIT_POLICY_ERROR &&
        error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        return {common::WebKitError::domain, common::WebKitError::frameLoadInterruptedCode,
                text(error->message)};
    // Other errors keep their domain and code. The message gets a closing full stop if it lacks
    // one: "Connection refused" becomes "Connection refused.", and an empty message stays empty.
    std::string description = text(error->message);
    if (!description.empty() && description.back() != '.') description += '.';
    return {text(g_quark_to_string(error->domain)), error->code, description};
}

WebKitWebViewAdapter::WebKitWebViewAdapter(WebKitWebView* view, platform::MainLoop& loop) : view_(view), loop_(loop) {
    // Takes a real reference in place of the floating one, so the view stays valid until the
    // destructor, whether or not it sits in a window.
    g_object_ref_sink(view_);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(handleDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(handleLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(handleLoadFailed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(handleLoadFailedWithTLSErrors), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(handleScriptDialog), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(handlePermissionRequest), this);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(handleRunFileChooser), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(handleProcessTerminated), this);
    g_signal_connect(view_, "create", G_CALLBACK(handleCreate), this);
    g_signal_connect(view_, "close", G_CALLBACK(handleClose), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(handleUserMessage), this);
    // Pages may ask for the camera and microphone; the delegate decides who gets asked.
    if (WebKitSettings* settings = webkit_web_view_get_settings(view_)) {
        webkit_settings_set_enable_media_stream(settings, TRUE);
        // Development and tests only: fake devices where the machine has none.
        if (const char* mock = g_getenv("VANTU_MOCK_CAPTURE_DEVICES"); mock && g_strcmp0(mock, "1") == 0)
            webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    }
    // All four properties share one handler, which tells them apart by name.
    for (const char* property : {"notify::uri", "notify::title", "notify::estimated-load-progress",
                                 "notify::is-loading"})
        g_signal_connect(view_, property, G_CALLBACK(handleNotify), this);
}

// The view may live on in a widget tree after this, so every handler that carries this pointer is
// disconnected before the reference is dropped. The timer is cancelled for the same reason.
WebKitWebViewAdapter::~WebKitWebViewAdapter() {
    disarmTimeout();
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
}

void WebKitWebViewAdapter::deliverScriptMessage(const platform::ScriptMessage& message) {
    if (onScriptMessage) onScriptMessage(message);
}

// Wraps an engine download in a shared record and keeps it in downloads_ until its finish handler
// asks for removal. The record is stored and connected before the delegate sees it, so the
// delegate may act on it at once.
void WebKitWebViewAdapter::deliverDownload(WebKitDownload* download) {
    auto record = std::make_shared<Download>(download, this);
    downloads_.push_back(record);
    record->connect([this](Download* done) {
        std::erase_if(downloads_, [done](auto& d) { return d.get() == done; });
    });
    // With nobody to take the download it is cancelled, and the record goes when the engine
    // reports the end.
    if (onDownloadStarted) onDownloadStarted(record);
    else record->cancel();
}

// Starts the time-out of a new load, replacing a running one and forgetting an earlier expiry.
void WebKitWebViewAdapter::armTimeout(platform::Duration timeout) {
    disarmTimeout();
    timedOut_ = false;
    WeakAlive alive = alive_;
    timeout_ = loop_.startTimer(timeout, [this, alive] {
        if (!alive.lock()) return;
        // The timer has fired, so its id is cleared before anything else; disarmTimeout would
        // otherwise cancel a spent timer.
        timeout_ = 0;
        // A load that ended in the meantime has nothing to time out.
        if (!webkit_web_view_is_loading(view_)) return;
        // The engine has no per-request time-out: stop the load and report one.
        timedOut_ = true;
        webkit_web_view_stop_loading(view_);
        if (onFail) onFail(common::URLError::timedOut());
    });
}

// A timer id of 0 means none is running, which makes repeated calls harmless.
void WebKitWebViewAdapter::disarmTimeout() {
    if (timeout_) loop_.cancelTimer(timeout_);
    timeout_ = 0;
}

void WebKitWebViewAdapter::load(const platform::URLRequest& request) {
    WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest);
    // Both reload policies ask caches to check with the server, through different directives; any
    // other policy leaves the headers as they are.
    if (headers) {
        if (request.cachePolicy == platform::CachePolicy::reloadRevalidatingCacheData)
            soup_message_headers_replace(headers, "Cache-Control", "max-age=0");
        else if (request.cachePolicy == platform::CachePolicy::reloadIgnoringCacheData)
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    }
    webkit_web_view_load_request(view_, uriRequest);
    g_object_unref(uriRequest);
    // The time-out belongs to this call; loadHTML, reload and the history moves below do not arm
    // one.
    armTimeout(request.timeout);
}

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

// The engine reports a null or empty address before anything has been loaded; both become nullopt.
std::optional<std::string> WebKitWebViewAdapter::url() const {
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

std::string WebKitWebViewAdapter::title() const { return text(webkit_web_view_get_title(view_)); }
double WebKitWebViewAdapter::estimatedProgress() const { return webkit_web_view_get_estimated_load_progress(view_); }
bool WebKitWebViewAdapter::isLoading() const { return webkit_web_view_is_loading(view_); }
double WebKitWebViewAdapter::pageZoom() const { return webkit_web_view_get_zoom_level(view_); }
void WebKitWebViewAdapter::setPageZoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

platform::Size WebKitWebViewAdapter::boundsSize() const {
    return {static_cast<double>(gtk_widget_get_width(GTK_WIDGET(view_))),
            static_cast<double>(gtk_widget_get_height(GTK_WIDGET(view_)))};
}

platform::Window* WebKitWebViewAdapter::window() const { return host_; }

// The two null lists mean no allowed or blocked address patterns, so the script runs on all pages.
// The manager keeps its own reference, so the local one is released.
void WebKitWebViewAdapter::addUserScript(const platform::UserScript& script) {
    auto* manager = webkit_web_view_get_user_content_manager(view_);
    auto* userScript = webkit_user_script_new(
        script.source.c_str(),
        script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        script.injection == platform::UserScript::Injection::documentStart
            ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
            : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, userScript);
    webkit_user_script_unref(userScript);
}

// Runs in the page's own script world, since no world name is given, and -1 means the text ends at
// its null byte. Ownership of call passes to scriptFinished.
void WebKitWebViewAdapter::evaluateScript(const std::string& script, std::function<void(platform::ScriptResult)> done) {
    auto* call = new ScriptCall{alive_, std::move(done), false};
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, scriptFinished,
                                        call);
}

// The body is run as an async function, so a promise it returns is awaited before done is called.
// The keys of arguments become variables inside it.
void WebKitWebViewAdapter::callAsyncFunction(const std::string& body, const nlohmann::json& arguments,
                                std::function<void(platform::ScriptResult)> done) {
    auto* call = new ScriptCall{alive_, std::move(done), true};
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, argumentsVariant(arguments), nullptr,
                                                   nullptr, nullptr, scriptFinished, call);
}

// Captures the visible part of the page as PNG. The caller gets nullopt when the engine gives no
// picture, and no call at all if the adapter has gone by then.
void WebKitWebViewAdapter::takeSnapshot(std::function<void(std::optional<platform::Image>)> done) {
    struct Snapshot {
        WeakAlive alive;
        std::function<void(std::optional<platform::Image>)> done;
        double scale;
    };
    // The scale factor is read now, with the request, because the completion handler does not
    // touch the adapter or its widget.
    auto* data = new Snapshot{alive_, std::move(done),
                              static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(view_)))};
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer user) {
            std::unique_ptr<Snapshot> snapshot(static_cast<Snapshot*>(user));
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
            std::optional<platform::Image> image;
            if (texture) {
                GBytes* bytes = gdk_texture_save_to_png_bytes(texture);
                gsize size = 0;
                auto* raw = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
                // The vector copies the PNG bytes, which are freed with bytes just below.
                image = platform::Image{gdk_texture_get_width(texture), gdk_texture_get_height(texture),
                                        snapshot->scale, std::vector<std::uint8_t>(raw, raw + size)};
                g_bytes_unref(bytes);
                g_object_unref(texture);
            }
            if (snapshot->alive.lock()) snapshot->done(std::move(image));
        },
        data);
}

void WebKitWebViewAdapter::setMediaSuspended(bool suspended) {
    // Repeating a suspend would find everything already paused and overwrite the stored list with
    // an empty one, so the later resume would start nothing.
    if (suspended == mediaSuspended_) return;
    mediaSuspended_ = suspended;
    // Muting acts on the whole page at once, including sound from frames, which the script's
    // search of the main document does not reach.
    webkit_web_view_set_is_muted(view_, suspended);
    // Remembers just the elements that were playing, so that media the user had paused stays
    // paused on resume.
    static const char* suspendBody =
        "const playing = Array.from(document.querySelectorAll('audio,video')).filter(m => !m.paused);"
        "playing.forEach(m => m.pause()); globalThis.__suspendedMedia = playing;";
    // The list is missing if the page was replaced after the suspend, hence the empty default. A
    // play the engine refuses rejects its promise, which is swallowed.
    static const char* resumeBody =
        "(globalThis.__suspendedMedia || []).forEach(m => { m.play().catch(() => {}); });"
        "globalThis.__suspendedMedia = [];";
    // Both scripts must run in the same named world, since that is where the list is kept. No
    // callback is given, so the outcome is not looked at.
    webkit_web_view_call_async_javascript_function(view_, suspended ? suspendBody : resumeBody, -1, nullptr,
                                                   mediaWorld, nullptr, nullptr, nullptr, nullptr);
}

void WebKitWebViewAdapter::setUnderPageBackground(platform::Color color) {
    GdkRGBA rgba{static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                 static_cast<float>(color.alpha)};
    webkit_web_view_set_background_color(view_, &rgba);
}

// Answers the engine within the call and returns TRUE, which tells it that the decision has been
// made here. Responses are handled first; navigations and new windows share the second half
// because both carry a navigation action.
gboolean WebKitWebViewAdapter::handleDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
        platform::NavigationResponse info;
        info.url = text(webkit_uri_response_get_uri(response));
        info.mimeType = text(webkit_uri_response_get_mime_type(response));
        info.canShowMimeType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
        info.isMainFrameDocument = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
        // Without a delegate, what the engine can display is shown and the rest is downloaded: an
        // HTML page is allowed, an archive of an unsupported type becomes a download.
        auto answer = self->onNavigationResponse ? self->onNavigationResponse(info)
                                                 : (info.canShowMimeType ? platform::ResponseDecision::allow
                                                                         : platform::ResponseDecision::download);
        switch (answer) {
        case platform::ResponseDecision::allow: webkit_policy_decision_use(decision); break;
        case platform::ResponseDecision::ignore: webkit_policy_decision_ignore(decision); break;
        case platform::ResponseDecision::download: webkit_policy_decision_download(decision); break;
        }
        return TRUE;
    }
    auto* navigationDecision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigationDecision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    platform::NavigationAction info;
    // The request may be missing, and the address is then empty.
    info.url = text(request ? webkit_uri_request_get_uri(request) : nullptr);
    info.type = navigationType(webkit_navigation_action_get_navigation_type(action));
    info.userGesture = webkit_navigation_action_is_user_gesture(action);
    info.isRedirect = webkit_navigation_action_is_redirect(action);
    // A new-window action targets the window to be created, which is a main frame; for
    // ordinary navigations this engine version cannot tell the frame apart.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) info.targetIsMainFrame = true;
    auto answer = self->onNavigationAction ? self->onNavigationAction(info) : platform::NavigationDecision::allow;
    switch (answer) {
    case platform::NavigationDecision::allow: webkit_policy_decision_use(decision); break;
    case platform::NavigationDecision::cancel: webkit_policy_decision_ignore(decision); break;
    case platform::NavigationDecision::download: webkit_policy_decision_download(decision); break;
    }
    return TRUE;
}

// Turns the engine's load events into start, commit and finish. Redirects fall to the default case
// and are not reported.
void WebKitWebViewAdapter::handleLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // A failure flag left by an earlier load must not swallow the finish of this one.
        self->loadFailed_ = false;
        if (self->onProvisionalStart) self->onProvisionalStart();
        break;
    case WEBKIT_LOAD_COMMITTED:
        if (self->onCommit) self->onCommit();
        break;
    case WEBKIT_LOAD_FINISHED:
        self->disarmTimeout();
        // The engine also ends a failed load with a finish; that load did not finish.
        if (self->loadFailed_) {
            self->loadFailed_ = false;
            break;
        }
        if (self->onFinish) self->onFinish();
        break;
    default: break;
    }
}

// Runs before the finish event of the same load, which is why it sets loadFailed_: the finish
// handler then stays silent. Returning TRUE also keeps the engine from showing its own error page.
gboolean WebKitWebViewAdapter::handleLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    self->disarmTimeout();
    self->loadFailed_ = true;
    // The stop that ended a timed-out load fails as cancelled; the time-out was already reported.
    if (self->timedOut_) {
        // Used up here, so the next failure is reported again. The sequence is: timer fires, flag
        // is set, load is stopped, time-out is reported, and then this failure is dropped.
        self->timedOut_ = false;
        return TRUE;
    }
    if (self->onFail) self->onFail(errorFrom(error));
    return TRUE;
}

// Certificate failures come through their own signal and without a GError, so a fixed error is
// reported in place of a converted one. As with other failures, the finish event that follows is
// suppressed.
gboolean WebKitWebViewAdapter::handleLoadFailedWithTLSErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                            gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    self->disarmTimeout();
    self->loadFailed_ = true;
    if (self->onFail)
        self->onFail({"NSURLErrorDomain", -1202, "The server’s certificate could not be verified."});
    return TRUE;
}

gboolean WebKitWebViewAdapter::handleScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    platform::ScriptDialog info;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: info.kind = platform::ScriptDialogKind::alert; break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: info.kind = platform::ScriptDialogKind::prompt; break;
    // The question asked before leaving a page needs the same yes or no answer as a confirm, so
    // the delegate sees one kind for both.
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: info.kind = platform::ScriptDialogKind::confirm; break;
    }
    info.message = text(webkit_script_dialog_get_message(dialog));
    if (info.kind == platform::ScriptDialogKind::prompt)
        info.defaultText = text(webkit_script_dialog_prompt_get_default_text(dialog));
    // FALSE leaves the dialog to the engine's default handling.
    if (!self->onScriptDialog) return FALSE;
    // Keeps the dialog alive after this handler returns, which lets the delegate answer later. The
    // answer function releases this reference, so it must be called exactly once.
    webkit_script_dialog_ref(dialog);
    const auto kind = info.kind;
    self->onScriptDialog(info, [dialog, kind](platform::ScriptDialogAnswer answer) {
        if (kind == platform::ScriptDialogKind::confirm)
            webkit_script_dialog_confirm_set_confirmed(dialog, answer.confirmed);
        // Without text the prompt's result is left unset, which is how a cancelled prompt differs
        // from one answered with an empty text.
        if (kind == platform::ScriptDialogKind::prompt && answer.text)
            webkit_script_dialog_prompt_set_text(dialog, answer.text->c_str());
        // The page's script waits until the dialog is closed, so the answer has to be set before
        // this.
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    });
    return TRUE;
}

// Decides camera and microphone requests from the engine, with the frame found by
// attributeMediaRequest. A missing delegate denies. The answer may arrive later, and must arrive
// once, because it gives up the reference taken below.
gboolean WebKitWebViewAdapter::handlePermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    // Screen capture is not a camera or microphone request: nobody is asked for it.
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ||
        webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    platform::MediaPermissionRequest info = self->attributeMediaRequest(
        webkit_user_media_permission_is_for_audio_device(media), webkit_user_media_permission_is_for_video_device(media));
    if (!self->onMediaPermissionRequest) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    g_object_ref(request);
    WeakAlive alive = self->alive_;
    self->onMediaPermissionRequest(info, [self, alive, request, info](platform::PermissionDecision decision) {
        // The token is checked before self is used. On this path the request's reference passes to
        // askForMedia, so it is not released here.
        if (decision == platform::PermissionDecision::prompt && alive.lock()) return self->askForMedia(request, info);
        if (decision == platform::PermissionDecision::grant) webkit_permission_request_allow(request);
        else webkit_permission_request_deny(request);
        // A prompt decision that comes after the adapter has gone ends in the denial above, as
        // there is no view left to ask from.
        g_object_unref(request);
    });
    return TRUE;
}

// The oldest tagged request in flight is the one the engine asks about: the extension lets the
// engine see a request only after this process recorded it. When requests from different frames
// or origins are in flight at once, which one this is cannot be told: it stays unattributed.
platform::MediaPermissionRequest WebKitWebViewAdapter::attributeMediaRequest(bool audio, bool video) {
    platform::MediaPermissionRequest info;
    info.audio = audio;
    info.video = video;
    const gint64 now = g_get_monotonic_time();
    // Old tags go first, so that a forgotten one cannot be taken for the current request: one
    // recorded 61 seconds ago is dropped, one from 59 seconds ago still counts.
    std::erase_if(mediaTags_, [now](const MediaTag& tag) { return now - tag.taggedAt > mediaTagLifetime; });
    if (mediaTags_.empty()) return info;
    const MediaTag tag = mediaTags_.front();
    // The tag is used up even if the request then stays unattributed, so the queue keeps pace with
    // the engine's requests.
    mediaTags_.pop_front();
    // Two tags from the main frame of one origin agree, and the frame is filled in. A main frame
    // and an embedded frame waiting together differ, so info goes back with just audio and video.
    for (const auto& other : mediaTags_)
        if (other.isMainFrame != tag.isMainFrame || other.protocol != tag.protocol || other.host != tag.host ||
            other.port != tag.port)
            return info;
    info.frame = platform::FrameOrigin{tag.isMainFrame, "", tag.protocol, tag.host, tag.port};
    return info;
}

// The engine has no permission dialog of its own: this is the platform's prompt.
void WebKitWebViewAdapter::askForMedia(WebKitPermissionRequest* request, const platform::MediaPermissionRequest& info) {
    const char* what = info.audio && info.video ? "your camera and microphone"
                       : info.video                ? "your camera"
                                                   : "your microphone";
    std::string origin = info.frame ? info.frame->host : "";
    // Port 0 stands for no explicit port and is left out of the shown origin.
    if (info.frame && info.frame->port != 0) origin += ":" + std::to_string(info.frame->port);
    if (origin.empty()) {
        // Pages without the tagging extension (the browser's) name their page's host instead.
        if (GUri* uri = g_uri_parse(text(webkit_web_view_get_uri(view_)).c_str(), G_URI_FLAGS_NONE, nullptr)) {
            origin = text(g_uri_get_host(uri));
            if (g_uri_get_port(uri) > 0) origin += ":" + std::to_string(g_uri_get_port(uri));
            g_uri_unref(uri);
        }
    }
    const std::string heading = std::string("Allow ") + (info.video ? "Camera" : "Microphone") +
                                (info.audio && info.video ? " and Microphone" : "") + "?";
    const std::string body = "“" + origin + "” wants to use " + what + ".";
    // A view without a host adapter falls back to whatever window contains its widget.
    GtkWindow* parent = host_ ? host_->widget() : GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view_)));
    GtkWidget* dialog = adw_message_dialog_new(parent, heading.c_str(), body.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "button-0", "Don’t Allow");
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "button-1", "Allow");
    // Both the default and the close response are the refusal, so pressing Enter or dismissing the
    // dialog does not grant access.
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "button-0");
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "button-0");
    // Shared by the response handler and its clean-up; answered makes sure the request is decided
    // once.
    struct Pending {
        WebKitPermissionRequest* request;
        bool answered;
    };
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](AdwMessageDialog* shown, const char* response, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            // Closing the dialog can raise a further response, which must not decide the request
            // again.
            if (pending->answered) return;
            pending->answered = true;
            if (g_strcmp0(response, "button-1") == 0) webkit_permission_request_allow(pending->request);
            else webkit_permission_request_deny(pending->request);
            // Closed here too, for a response that did not come from one of its buttons.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer window) -> gboolean {
                    // Run from the main loop, after the response signal has finished. The extra
                    // reference keeps the pointer valid until then, and the visibility check skips
                    // a dialog that has already closed.
                    if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_destroy(GTK_WINDOW(window));
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(shown), g_object_unref);
        }),
        new Pending{request, false},
        [](gpointer data, GClosure*) {
            // Runs when the dialog lets go of the handler, after an answer or without one, which
            // makes it the one place that frees this state and the request's reference.
            auto* pending = static_cast<Pending*>(data);
            // A dialog that went without an answer denies.
            if (!pending->answered) webkit_permission_request_deny(pending->request);
            g_object_unref(pending->request);
            delete pending;
        },
        GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

namespace {

// The sender waits for this reply and reads one boolean from it, telling whether the request may
// go on to the engine.
void replyToMediaTag(WebKitUserMessage* message, bool proceed) {
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", "proceed", g_variant_new_boolean(proceed));
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new("vantuMediaRequest.reply", g_variant_builder_end(&fields)));
}

}  // namespace

// A tagged request is put to the delegate at once, with its own frame: one it would deny never
// reaches the engine, which would otherwise remember the refusal for the frame's origin and
// turn the main frame of that origin away later without asking.
gboolean WebKitWebViewAdapter::handleUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    const char* name = webkit_user_message_get_name(message);
    const bool request = g_strcmp0(name, mediaRequestMessage) == 0;
    // Messages with other names are left to other handlers.
    if (!request && g_strcmp0(name, mediaRequestDoneMessage) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    MediaTag tag;
    bool complete = false;
    // A message with missing or wrongly typed fields keeps complete false. For an end message the
    // id is enough; a request also needs its frame, protocol, host and port.
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_VARDICT)) {
        const char* id = nullptr;
        complete = g_variant_lookup(parameters, "id", "&s", &id);
        if (id) tag.id = id;
        if (request) {
            const char* protocol = nullptr;
            const char* host = nullptr;
            gboolean isMainFrame = FALSE;
            // Starts outside the valid range of 0 to 65535, so a port that was not read cannot
            // pass for a real one.
            gint32 port = -1;
            complete = complete && g_variant_lookup(parameters, "isMainFrame", "b", &isMainFrame) &&
                       g_variant_lookup(parameters, "protocol", "&s", &protocol) &&
                       g_variant_lookup(parameters, "host", "&s", &host) &&
                       g_variant_lookup(parameters, "port", "i", &port) && port >= 0 && port <= 65535;
            tag.isMainFrame = isMainFrame;
            tag.protocol = text(protocol);
            tag.host = text(host);
            tag.port = port;
        }
    }
    if (!request) {
        // Removing by id works for a tag anywhere in the queue and does nothing if it was already
        // used or has expired.
        if (complete) std::erase_if(self->mediaTags_, [&](const MediaTag& t) { return t.id == tag.id; });
        return TRUE;
    }
    // A request that is incomplete, or that nobody can judge, is refused here, so the page's
    // request does not wait for an answer.
    if (!complete || !self->onMediaPermissionRequest) {
        replyToMediaTag(message, false);
        return TRUE;
    }
    // Just the frame is known at this point; audio and video keep their defaults until the
    // engine's own request arrives.
    platform::MediaPermissionRequest info;
    info.frame = platform::FrameOrigin{tag.isMainFrame, "", tag.protocol, tag.host, tag.port};
    // Held until the delegate has answered, since the reply is sent through this message.
    g_object_ref(message);
    WeakAlive alive = self->alive_;
    self->onMediaPermissionRequest(info, [self, alive, message, tag](platform::PermissionDecision decision) mutable {
        // A prompt decision also lets the request go on: the user is asked later, when the
        // engine's request reaches handlePermissionRequest. With the adapter gone the answer is
        // no, and self is left alone.
        const bool proceed = decision != platform::PermissionDecision::deny && alive.lock();
        // Recorded before the reply: the engine hears of the request only after it.
        if (proceed) {
            // The age is counted from the decision, not from the message, so time the delegate
            // spends deciding does not use up the tag's lifetime.
            tag.taggedAt = g_get_monotonic_time();
            self->mediaTags_.push_back(std::move(tag));
        }
        replyToMediaTag(message, proceed);
        g_object_unref(message);
    });
    return TRUE;
}

// Hands the page's file request to the delegate, or returns FALSE for the engine's own chooser.
// The answer function holds a reference to the request and must be called once.
gboolean WebKitWebViewAdapter::handleRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    if (!self->onFileChooser) return FALSE;
    platform::FileChooserRequest info;
    info.allowsMultipleSelection = webkit_file_chooser_request_get_select_multiple(request);
    // Pages cannot ask this engine for folders.
    info.allowsDirectories = false;
    g_object_ref(request);
    self->onFileChooser(info, [request](std::optional<std::vector<std::string>> paths) {
        // An empty selection counts as a cancel, just like no answer.
        if (paths && !paths->empty()) {
            // The engine takes a null-terminated array of C strings. The pointers refer into
            // paths, which outlives the call.
            std::vector<const char*> list;
            for (auto& p : *paths) list.push_back(p.c_str());
            list.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, list.data());
        } else {
            webkit_file_chooser_request_cancel(request);
        }
        g_object_unref(request);
    });
    return TRUE;
}

void WebKitWebViewAdapter::handleProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    // Requests of the ended process will never report their end.
    self->mediaTags_.clear();
    if (self->onContentProcessTerminated) self->onContentProcessTerminated();
}

// The engine shows the new window in the widget returned here; a null result refuses the window.
// That happens without a delegate, when the delegate gives no view, or when the view is of another
// implementation.
GtkWidget* WebKitWebViewAdapter::handleCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    if (!self->onCreateWebView) return nullptr;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    platform::NavigationAction info;
    info.url = text(request ? webkit_uri_request_get_uri(request) : nullptr);
    info.type = navigationType(webkit_navigation_action_get_navigation_type(action));
    info.userGesture = webkit_navigation_action_is_user_gesture(action);
    info.targetIsMainFrame = true;
    auto created = self->onCreateWebView(info);
    auto* gtkView = dynamic_cast<WebKitWebViewAdapter*>(created.get());
    return gtkView ? GTK_WIDGET(gtkView->widget()) : nullptr;
}

void WebKitWebViewAdapter::handleClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    if (self->onClose) self->onClose();
}

void WebKitWebViewAdapter::handleNotify(GObject*, GParamSpec* property, gpointer data) {
    auto* self = static_cast<WebKitWebViewAdapter*>(data);
    // Each change carries no value; the listener reads the current one from the adapter. A
    // property without a listener matches no branch and is ignored.
    const std::string name = g_param_spec_get_name(property);
    if (name == "uri" && self->onURLChange) self->onURLChange();
    else if (name == "title" && self->onTitleChange) self->onTitleChange();
    else if (name == "estimated-load-progress" && self->onProgressChange) self->onProgressChange();
    else if (name == "is-loading" && self->onLoadingChange) self->onLoadingChange();
}

// Holds a reference to the engine's download for the life of the record. Signals are connected
// separately in connect, when a shared pointer already owns the record, as weak_from_this needs.
Download::Download(WebKitDownload* download, WebKitWebViewAdapter* view) : download_(download), view_(view) {
    g_object_ref(download_);
}

// The engine may keep the download longer than this record, so the handlers that carry this
// pointer are removed first.
Download::~Download() {
    g_signal_handlers_disconnect_by_data(download_, this);
    g_object_unref(download_);
}

// Attaches the download's signals. The order is destination, then an optional failure, then
// finish; onDone runs last and lets the owner drop the record.
void Download::connect(std::function<void(Download*)> onDone) {
    onDone_ = std::move(onDone);
    g_signal_connect(download_, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* download, gchar* suggested, gpointer data) -> gboolean {
                         auto* self = static_cast<Download*>(data);
                         self->suggested_ = text(suggested);
                         // Without anyone to name a destination, the download is cancelled.
                         if (!self->onDecideDestination) {
                             webkit_download_cancel(download);
                             return TRUE;
                         }
                         // The answer may come after the download has ended and its record is
                         // gone; the weak pointer then turns it into a no-op.
                         std::weak_ptr<Download> weak = self->weak_from_this();
                         self->onDecideDestination(self->suggested_, [weak](std::optional<std::string> path) {
                             auto self = weak.lock();
                             if (!self) return;
                             if (!path) return webkit_download_cancel(self->download_);
                             // Set before the destination, so that a file already at the chosen
                             // path is replaced instead of failing the download.
                             webkit_download_set_allow_overwrite(self->download_, TRUE);
                             webkit_download_set_destination(self->download_, path->c_str());
                         });
                         // TRUE tells the engine that the destination is decided here, even if the
                         // answer above sets it later.
                         return TRUE;
                     }),
                     this);
    g_signal_connect(download_, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                         auto* self = static_cast<Download*>(data);
                         // Set before the callback and read by the finish handler, so a failed
                         // download is not also reported as finished.
                         self->failed_ = true;
                         auto converted = WebKitWebViewAdapter::errorFrom(error);
                         if (self->onFailed) self->onFailed(converted);
                     }),
                     this);
    g_signal_connect(download_, "finished", G_CALLBACK(+[](WebKitDownload* download, gpointer data) {
                         auto* self = static_cast<Download*>(data);
                         // A failed download also finishes; that finish is only clean-up.
                         if (!self->failed_ && self->onFinished)
                             self->onFinished(text(webkit_download_get_destination(download)));
                         // Copied because done may remove the last reference to this record, which
                         // would destroy the stored function while it runs. Nothing may touch self
                         // after the call.
                         auto done = self->onDone_;
                         if (done) done(self);
                     }),
                     this);
}

// Empty until the engine has asked for a destination, as the name arrives with that signal.
std::string Download::suggestedFilename() const { return suggested_; }

std::optional<std::string> Download::sourceURL() const {
    WebKitURIRequest* request = webkit_download_get_request(download_);
    if (!request) return std::nullopt;
    return text(webkit_uri_request_get_uri(request));
}

// The record stays in place for now: the engine answers a cancel with its failed and finished
// signals, and those do the clean-up.
void Download::cancel() { webkit_download_cancel(download_); }

}  // namespace vantu::gtkui
