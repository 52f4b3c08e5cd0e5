#include "gtk/browser/WebKitBrowserProfile.h"

#include <glib/gstdio.h>

#include "gtk/app/Paths.h"
#include "gtk/webview/WebKitWebViewAdapter.h"

namespace vantu::gtkui {
WebKitBrowserProfile::WebKitBrowserProfile(platform::MainLoop& loop, BrowserProfileOptions options)
    : loop_(loop), options_(std::move(options)) {
    if (options_.trustedCertificate) g_object_ref(options_.trustedCertificate);
}

WebKitBrowserProfile::~WebKitBrowserProfile() {
    downloadStarted_.disconnect();
    if (settings_) g_object_unref(settings_);
    if (session_) g_object_unref(session_);
    if (context_) g_object_unref(context_);
    if (options_.trustedCertificate) g_object_unref(options_.trustedCertificate);
}

void WebKitBrowserProfile::ensureSession() {
    if (session_) return;
    // A plain context: the workspace's page extension never loads into browser pages.
    context_ = webkit_web_context_new();
    const auto data = makePrivateDirectory(options_.dataDirectory, identifier);
    const auto cache = makePrivateDirectory(options_.cacheDirectory, identifier);
    session_ = webkit_network_session_new(data.c_str(), cache.c_str());
    // Site sign-ins survive restarts only with cookies on disk.
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session_),
                                                 joinPath(data, "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    if (options_.trustedCertificate)
        for (const char* host : {"127.0.0.1", "localhost"})
            webkit_network_session_allow_tls_certificate_for_host(session_, options_.trustedCertificate, host);
    downloadStarted_ = SignalConnection(session_, "download-started", G_CALLBACK(onDownloadStarted), this);

    settings_ = webkit_settings_new();
    webkit_settings_set_media_playback_requires_user_gesture(settings_, TRUE);
    // Pages may ask for the camera or microphone; the browser asks the user each time.
    webkit_settings_set_enable_media_stream(settings_, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings_, FALSE);
    if (options_.cpuRendering)
        webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void WebKitBrowserProfile::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<WebKitBrowserProfile*>(data);
    auto it = self->pages_.find(webkit_download_get_web_view(download));
    if (it == self->pages_.end()) {
        webkit_download_cancel(download);
        return;
    }
    it->second->deliverDownload(download);
}

std::shared_ptr<platform::WebView> WebKitBrowserProfile::createPage(platform::WebView* related) {
    ensureSession();
    // No page may start audio or video by itself.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_DENY, nullptr);
    // Every page gets its own empty content manager: no scripts, no message handlers.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* opener = dynamic_cast<WebKitWebViewAdapter*>(related);
    WebKitWebView* widget = nullptr;
    if (opener) {
        // The engine loads a new window's address into a view related to its opener.
        widget =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener->widget(), "settings", settings_,
                                         "user-content-manager", content, "website-policies", policies, nullptr));
    } else if (!pages_.empty()) {
        // Tabs share one web process: a process of its own costs a tab about 38 MB (the process,
        // its sandbox and its bus proxy), and the engine still moves a page that navigates to
        // another site into a process of that site's own.
        widget = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", pages_.begin()->first, "settings",
                                              settings_, "user-content-manager", content, "website-policies", policies,
                                              nullptr));
    } else {
        widget = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "network-session",
                                              session_, "settings", settings_, "user-content-manager", content,
                                              "website-policies", policies, nullptr));
    }
    g_object_unref(policies);
    g_object_unref(content);

    auto view = std::make_shared<WebKitWebViewAdapter>(widget, loop_);
    WebKitWebViewAdapter* raw = view.get();
    pages_[widget] = raw;
    WeakAlive alive = alive_;
    return std::shared_ptr<platform::WebView>(raw, [this, alive, view, widget](platform::WebView*) mutable {
        if (alive.lock()) pages_.erase(widget);
        view.reset();
    });
}

void WebKitBrowserProfile::removeData(const std::vector<platform::WebsiteDataType>& types, std::function<void()> done) {
    ensureSession();
    int flags = 0;
    for (auto type : types) {
        switch (type) {
        case platform::WebsiteDataType::cookies: flags |= WEBKIT_WEBSITE_DATA_COOKIES; break;
        case platform::WebsiteDataType::diskCache: flags |= WEBKIT_WEBSITE_DATA_DISK_CACHE; break;
        case platform::WebsiteDataType::memoryCache: flags |= WEBKIT_WEBSITE_DATA_MEMORY_CACHE; break;
        }
    }
    struct Removal {
        WeakAlive alive;
        std::function<void()> done;
    };
    webkit_website_data_manager_clear(
        webkit_network_session_get_website_data_manager(session_), static_cast<WebKitWebsiteDataTypes>(flags), 0,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Removal> removal(static_cast<Removal*>(data));
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            if (removal->alive.lock() && removal->done) removal->done();
        },
        new Removal{alive_, std::move(done)});
}

}  // namespace vantu::gtkui
