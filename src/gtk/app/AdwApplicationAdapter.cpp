/*
 * Turns GApplication signals into the platform's callbacks and builds the web views and windows
 * the program asks for. Ordinary web views share one WebKit context and network session, made on
 * first need, and popups join through their opener. Views and windows go out as shared pointers
 * whose deleters take them off views_ and windows_, the maps that route downloads and match
 * toplevels to platform windows. Focus changes of tracked windows lead to one deferred activation
 * check. Handed-out objects and late quit answers may outlive the adapter, so they test alive_
 * before using it.
 */
#include "gtk/app/AdwApplicationAdapter.h"

#include <glib/gstdio.h>

#include "gtk/app/AdwWindowAdapter.h"
#include "gtk/app/Paths.h"
#include "gtk/shell/ShellRoot.h"
#include "gtk/webview/WebKitCookieStore.h"
#include "gtk/webview/WebKitWebViewAdapter.h"
#include "gtk/webview/WebProcessExtension.h"

namespace vantu::gtkui {
AdwApplicationAdapter::AdwApplicationAdapter(GtkApplication* application, GLibMainLoop& loop, RuntimeOptions options)
    : application_(application), loop_(loop), options_(std::move(options)), menuBar_(GTK_APPLICATION(application)) {
    // The adapter holds its own reference to the application, given back as the last step of the
    // destructor.
    g_object_ref(application_);
    if (options_.trustedCertificate) {
        GError* error = nullptr;
        certificate_ = g_tls_certificate_new_from_file(options_.trustedCertificate->c_str(), &error);
        // A certificate that cannot be read is reported but does not stop the start: certificate_
        // stays null and ensureWorkspaceSession then allows no exception for it.
        if (!certificate_) {
            g_printerr("%s\n", common::StartupProblem::unreadableCertificate(*options_.trustedCertificate).c_str());
            if (error) g_error_free(error);
        }
    }
    connections_.emplace_back(application_, "activate", G_CALLBACK(handleActivate), this);
    connections_.emplace_back(application_, "shutdown", G_CALLBACK(handleShutdown), this);
}

void AdwApplicationAdapter::handleActivate(GApplication*, gpointer data) {
    auto* self = static_cast<AdwApplicationAdapter*>(data);
    // GApplication emits "activate" for the first launch as well as for later ones, so launched_
    // tells them apart. It is set before the callback runs, so an activation raised during startup
    // counts as a later one. With no onStartup set, the first activation is still used up.
    if (!self->launched_) {
        self->launched_ = true;
        if (self->onStartup) self->onStartup();
    } else if (self->onActivate) {
        // A second launch reaches the running instance as another activation.
        self->onActivate();
    }
}

void AdwApplicationAdapter::handleShutdown(GApplication*, gpointer data) {
    auto* self = static_cast<AdwApplicationAdapter*>(data);
    if (self->onShutdown) self->onShutdown();
}

AdwApplicationAdapter::~AdwApplicationAdapter() {
    // A check still waiting in the idle queue holds a plain pointer to this object and would run
    // on freed memory if it were left there.
    if (activationCheck_) g_source_remove(activationCheck_);
    // Handlers go before the objects they are connected to: one of these connections is on
    // workspaceSession_, which is released further down.
    connections_.clear();
    windows_.clear();
    // The cookie store was built on the session's cookie manager, so it goes before the session
    // does.
    cookies_.reset();
    if (workspaceSession_) g_object_unref(workspaceSession_);
    if (workspaceContext_) g_object_unref(workspaceContext_);
    if (certificate_) g_object_unref(certificate_);
    g_object_unref(application_);
}

void AdwApplicationAdapter::ensureWorkspaceSession() {
    // Both createWebView and workspaceCookieStore come through here, and whichever is called first
    // creates the session. Later calls return at once, so the views and the cookie store work on
    // the same profile.
    if (workspaceSession_) return;
    workspaceContext_ = webkit_web_context_new();
    // The extension is set up on the new context before a view exists that could start a web
    // process from it.
    enableWebProcessExtension(workspaceContext_);
    const auto data = makePrivateDirectory(options_.dataDirectory, "workspace");
    const auto cache = makePrivateDirectory(options_.cacheDirectory, "workspace");
    workspaceSession_ = webkit_network_session_new(data.c_str(), cache.c_str());
    // The engine keeps cookies in memory only unless told where to store them.
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(workspaceSession_);
    // The joined path is a temporary that lives until the end of this call, which is long enough
    // for its c_str().
    webkit_cookie_manager_set_persistent_storage(manager, joinPath(data, "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    if (certificate_)
        for (const char* host : {"127.0.0.1", "localhost"})
            webkit_network_session_allow_tls_certificate_for_host(workspaceSession_, certificate_, host);
    // The signal belongs to the session, not to a view, so one handler receives the downloads of
    // the views that share it and has to find the right one.
    connections_.emplace_back(workspaceSession_, "download-started", G_CALLBACK(handleDownloadStarted), this);
    cookies_ = std::make_unique<WebKitCookieStore>(manager);
}

void AdwApplicationAdapter::handleDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<AdwApplicationAdapter*>(data);
    WebKitWebView* view = webkit_download_get_web_view(download);
    // A download that no view started comes with a null view. That is not a key in views_, so it
    // ends in the same branch as a view already let go: nobody could take the file, and the
    // download is cancelled.
    auto it = self->views_.find(view);
    if (it == self->views_.end()) {
        webkit_download_cancel(download);
        return;
    }
    it->second->deliverDownload(download);
}

std::shared_ptr<platform::WebView> AdwApplicationAdapter::createWebView(
    const platform::WebViewConfiguration& configuration) {
    // This has to come first, because the view below is constructed with workspaceContext_ and
    // workspaceSession_, which are null until then.
    ensureWorkspaceSession();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_fullscreen(settings, configuration.elementFullscreen);
    // The gesture rule in the settings is switched off so that the autoplay policy further down is
    // what decides about sound.
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings,
                                                                  configuration.scriptsOpenWindowsWithoutGesture);
    if (!configuration.applicationName.empty()) {
        // The split is at the first slash: "App/1.2/x" gives the name "App" and the version
        // "1.2/x". Without a slash, find returns npos, substr takes the whole string as the name,
        // and the version is passed as null. "App/" also ends with a null version.
        auto slash = configuration.applicationName.find('/');
        auto name = configuration.applicationName.substr(0, slash);
        auto version = slash == std::string::npos ? std::string() : configuration.applicationName.substr(slash + 1);
        webkit_settings_set_user_agent_with_application_details(settings, name.c_str(),
                                                                version.empty() ? nullptr : version.c_str());
    }
    if (options_.cpuRendering)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Audio waits for the user; silent media may play by itself.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
        "autoplay", configuration.audioNeedsUserAction ? WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND : WEBKIT_AUTOPLAY_ALLOW,
        nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* widget = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", workspaceContext_, "network-session", workspaceSession_,
                     "settings", settings, "user-content-manager", content, "website-policies", policies, nullptr));
    // The new view holds its own references to these three, so the ones from their creation are
    // dropped here.
    g_object_unref(settings);
    g_object_unref(policies);
    g_object_unref(content);

    auto view = adopt(widget);
    // Scripts are added before the view is returned, so they are in place before the caller can
    // load a page in it.
    for (auto& script : configuration.userScripts) view->addUserScript(script);
    return view;
}

// Wraps the widget in an adapter and enters it in views_ for handleDownloadStarted. The map holds
// a plain pointer, so the entry must go no later than the adapter, which the deleter below takes
// care of.
std::shared_ptr<platform::WebView> AdwApplicationAdapter::adopt(WebKitWebView* widget) {
    auto view = std::make_shared<WebKitWebViewAdapter>(widget, loop_);
    views_[widget] = view.get();
    // The returned pointer has a control block of its own. Its deleter captures the real owner, so
    // the adapter lives until the last outside holder lets go; then the entry is erased first and
    // the adapter released after it.
    return std::shared_ptr<platform::WebView>(
        view.get(), [this, alive = WeakAlive(alive_), view, widget](platform::WebView*) mutable {
            // A view may be let go after the application object, when views_ no longer exists; the
            // token then fails to lock and the erase is skipped.
            if (alive.lock()) views_.erase(widget);
            view.reset();
        });
}

// The engine requires a new window's view to be related to its opener: same session, same web
// process. It takes neither the content manager nor the settings along unless they are passed.
std::shared_ptr<platform::WebView> AdwApplicationAdapter::createPopupWebView(
    platform::WebView& opener, const platform::PopupConfiguration& configuration) {
    // An opener that is not a WebKit view of this toolkit has no widget to relate to, so no popup
    // is made and the caller gets null.
    auto* from = dynamic_cast<WebKitWebViewAdapter*>(&opener);
    if (!from) return nullptr;
    WebKitWebView* related = from->widget();
    const bool fresh = configuration.content == platform::PopupConfiguration::Content::fresh;
    // The two branches differ in ownership: a new manager comes with a reference that is ours to
    // drop, while the getter only lends the opener's. That is why the unref below depends on
    // `fresh`.
    WebKitUserContentManager* content =
        fresh ? webkit_user_content_manager_new() : webkit_web_view_get_user_content_manager(related);
    auto* widget =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content,
                                     "settings", webkit_web_view_get_settings(related), "website-policies",
                                     webkit_web_view_get_website_policies(related), nullptr));
    if (fresh) g_object_unref(content);
    auto view = adopt(widget);
    // When the popup shares the opener's content manager, the configuration's scripts are not
    // used; the popup works with what that manager already holds.
    if (fresh)
        for (auto& script : configuration.userScripts) view->addUserScript(script);
    return view;
}

// Builds a small modal window with a label and one button. The button, Escape and a close from the
// window manager all end in the window's close request, so the cancel callback is called from a
// single place.
std::shared_ptr<platform::Window> AdwApplicationAdapter::createPanel(const platform::PanelSpec& panel,
                                                                     std::function<void()> onCancel) {
    auto window =
        std::make_shared<AdwWindowAdapter>(GTK_APPLICATION(application_), nullptr, AdwWindowAdapter::Chrome::panel);
    window->setTitle(panel.title);
    window->setContentSize(panel.contentSize);
    GtkWindow* gtkWindow = window->widget();
    gtk_window_set_modal(gtkWindow, TRUE);
    // The panel itself belongs to this application, so the active window is compared with it to
    // keep it from becoming its own parent. With no window yet, the panel stands alone.
    if (GtkWindow* active = gtk_application_get_active_window(GTK_APPLICATION(application_)))
        if (active != gtkWindow) gtk_window_set_transient_for(gtkWindow, active);

    GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_widget_set_margin_start(stack, 24);
    gtk_widget_set_margin_end(stack, 24);
    gtk_widget_set_valign(stack, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(stack, GTK_ALIGN_FILL);
    GtkWidget* label = gtk_label_new(panel.label.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    PangoAttrList* attributes = pango_attr_list_new();
    // Pango takes sizes in 1/PANGO_SCALE of a point, so 13 points are 13 * 1024 = 13312. The list
    // takes over the attribute, and the label keeps its own reference to the list, which allows
    // the unref below.
    pango_attr_list_insert(attributes, pango_attr_size_new(13 * PANGO_SCALE));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    gtk_box_append(GTK_BOX(stack), label);
    GtkWidget* button = gtk_button_new_with_label(panel.button.c_str());
    gtk_widget_set_halign(button, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(stack), button);
    window->setContent(stack);
    // The panel cannot be closed by hand: every way out of it (its button, Escape, the window
    // manager's close) is the cancel.
    window->onCloseRequest = [onCancel = std::move(onCancel)] {
        if (onCancel) onCancel();
        // Returning false tells AdwWindowAdapter not to hide the window. The panel stays on screen
        // until its holder hides it or lets it go.
        return false;
    };
    // Swapped, so gtk_window_close receives the window and not the button.
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(gtk_window_close), gtkWindow);
    GtkEventController* keys = gtk_shortcut_controller_new();
    // Ownership is passed along the chain: the shortcut takes the trigger and the action, the
    // controller takes the shortcut, and the window takes the controller. Nothing here needs an
    // unref.
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                         gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Escape"),
                                                          gtk_callback_action_new(
                                                              +[](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
                                                                  // The action receives the widget its controller is
                                                                  // attached to, which is the panel's window, so the
                                                                  // cast holds.
                                                                  gtk_window_close(GTK_WINDOW(widget));
                                                                  return TRUE;
                                                              },
                                                              nullptr, nullptr)));
    gtk_widget_add_controller(GTK_WIDGET(gtkWindow), keys);
    gtk_window_set_default_widget(gtkWindow, button);

    return handOut(std::move(window));
}

// The window tracked while anyone holds it.
std::shared_ptr<platform::Window> AdwApplicationAdapter::handOut(std::shared_ptr<AdwWindowAdapter> window) {
    AdwWindowAdapter* raw = window.get();
    // Tracking starts before the pointer goes out and ends in its deleter, so windows_ has no
    // entry for a window that is gone while the application lives.
    trackWindow(*raw);
    return std::shared_ptr<platform::Window>(raw,
                                             [this, alive = WeakAlive(alive_), window, raw](platform::Window*) mutable {
                                                 // A window may be let go after the application object, at the very end
                                                 // of a run.
                                                 if (alive.lock()) untrackWindow(*raw);
                                                 // The window is released after untracking, since
                                                 // untrackWindow still reads the GTK widget from it.
                                                 window.reset();
                                             });
}

std::shared_ptr<platform::Window> AdwApplicationAdapter::createWindow(const platform::WindowSpec& windowSpec,
                                                                      platform::WebView& content) {
    auto* view = dynamic_cast<WebKitWebViewAdapter*>(&content);
    auto window = std::make_shared<AdwWindowAdapter>(GTK_APPLICATION(application_), nullptr);
    window->setTitle(windowSpec.title);
    window->setContentSize(windowSpec.contentSize);
    window->setMinimumSize(windowSpec.minimumSize);
    if (windowSpec.controls == platform::WindowSpec::Controls::noMinimize) window->withoutMinimizeButton();
    if (windowSpec.titleShown) window->showTitle();
    // Content of another view type leaves the window empty instead of failing.
    if (view) {
        window->setContent(GTK_WIDGET(view->widget()));
        view->setHostWindow(window.get());
    }
    return handOut(std::move(window));
}

std::shared_ptr<platform::ShellView> AdwApplicationAdapter::createShellView(platform::Window& window,
                                                                            platform::WebView& workspace) {
    auto* gtkWindow = dynamic_cast<AdwWindowAdapter*>(&window);
    auto* view = dynamic_cast<WebKitWebViewAdapter*>(&workspace);
    if (!gtkWindow || !view) return nullptr;
    GtkWidget* widget = GTK_WIDGET(view->widget());
    // Taking the view out of the window drops the box's reference. This one keeps the widget alive
    // until ShellRoot has been built around it, and the widget has to be without a parent before
    // it can get a new one.
    g_object_ref(widget);
    gtkWindow->releaseContent();
    auto root = std::make_shared<ShellRoot>(widget);
    g_object_unref(widget);
    gtkWindow->setContent(root->widget());
    return root;
}

platform::Window* AdwApplicationAdapter::windowFor(GtkWindow* toplevel) const {
    // Toplevels that were not tracked, such as dialogs, give null, and so does a null toplevel.
    auto it = windows_.find(toplevel);
    return it == windows_.end() ? nullptr : it->second.window;
}

// The application is active while one of its windows is. Moving between its own windows passes
// through a moment with none active, so the state is read once the loop has settled.
void AdwApplicationAdapter::trackWindow(AdwWindowAdapter& window) {
    // The entry owns the "is-active" connection, so erasing it in untrackWindow also ends the
    // notifications for that window.
    windows_[window.widget()] = {
        &window, SignalConnection(window.widget(), "notify::is-active", G_CALLBACK(handleActiveChanged), this)};
}

void AdwApplicationAdapter::untrackWindow(AdwWindowAdapter& window) { windows_.erase(window.widget()); }

void AdwApplicationAdapter::handleActiveChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<AdwApplicationAdapter*>(data);
    // A nonzero id means a check is already queued. Going from one window to another brings two
    // notifications, one losing and one gaining the focus, but a single check that sees the final
    // state.
    if (self->activationCheck_) return;
    self->activationCheck_ = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* self = static_cast<AdwApplicationAdapter*>(data);
            // Cleared before the check, because this source ends on return: the destructor must
            // not remove a finished id, and a change raised inside onActiveChange must be able to
            // queue a new check.
            self->activationCheck_ = 0;
            self->checkActivation();
            return G_SOURCE_REMOVE;
        },
        self);
}

void AdwApplicationAdapter::checkActivation() {
    bool active = false;
    // Dialogs count too: a sheet taking the focus does not leave the application.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (gtk_window_is_active(window)) active = true;
        // The list model hands out a new reference with each item.
        g_object_unref(window);
    }
    // Only a change is reported. active_ starts as false, so the first report says true, and it is
    // stored before the callback so that code called from there meets the new state.
    if (active == active_) return;
    active_ = active;
    if (onActiveChange) onActiveChange(active);
}

platform::CookieStore& AdwApplicationAdapter::workspaceCookieStore() {
    ensureWorkspaceSession();
    return *cookies_;
}

platform::Window* AdwApplicationAdapter::activeWindow() const {
    GtkWindow* active = gtk_application_get_active_window(GTK_APPLICATION(application_));
    // GTK keeps naming the last focused window after the focus has left the application, so the
    // window itself is asked whether it is active now.
    if (!active || !gtk_window_is_active(active)) return nullptr;
    return windowFor(active);
}

void AdwApplicationAdapter::activate() {
    if (GtkWindow* active = gtk_application_get_active_window(GTK_APPLICATION(application_)))
        gtk_window_present(active);
}

void AdwApplicationAdapter::showAbout(const platform::AboutInfo& info) {
    presentAbout(gtk_application_get_active_window(GTK_APPLICATION(application_)), info.name, info.version,
                 info.credits, "org.vantu.Vantu");
}

void AdwApplicationAdapter::requestQuit() {
    // With nobody to ask, the application quits at once.
    if (!onQuitRequest) return g_application_quit(G_APPLICATION(application_));
    // The answer may come after this adapter is gone, with the main loop ending.
    std::weak_ptr<bool> alive = alive_;
    // The plain pointer is enough: the adapter holds a reference to the application, so as long as
    // the token has not expired the application exists too. A false answer does nothing.
    GApplication* application = G_APPLICATION(application_);
    onQuitRequest([alive, application](bool quit) {
        if (quit && !alive.expired()) g_application_quit(application);
    });
}

}  // namespace vantu::gtkui
