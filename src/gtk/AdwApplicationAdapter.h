#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "gtk/Compat.h"
#include "gtk/GLibMainLoop.h"
#include "platform/Application.h"
#include "platform/CookieStore.h"

namespace vantu::gtkui {

class ShellRoot;
class WebKitWebViewAdapter;
class AdwWindowAdapter;

struct RuntimeOptions {
    // A PEM certificate trusted for the loopback hosts only (development and tests).
    std::optional<std::string> trustedCertificate;
    // Where the workspace profile lives; the XDG data and cache directories by default.
    std::string dataDirectory;
    std::string cacheDirectory;
    bool cpuRendering = false;
};

// The application object on a single-instance AdwApplication, and the factory of its windows
// and web views.
class AdwApplicationAdapter : public platform::Application {
public:
    AdwApplicationAdapter(AdwApplication* application, GLibMainLoop& loop, RuntimeOptions options);
    ~AdwApplicationAdapter() override;

    AdwApplication* application() const { return application_; }
    GTlsCertificate* trustedCertificate() const { return certificate_; }

    std::shared_ptr<platform::WebView> createWebView(const platform::WebViewConfiguration& configuration) override;
    std::shared_ptr<platform::Window> createWindow(const platform::WindowSpec& windowSpec, platform::WebView& content) override;
    std::shared_ptr<platform::ShellView> createShellView(platform::Window& window, platform::WebView& workspace) override;
    platform::CookieStore& workspaceCookieStore() override;
    // Shows the browser's widget in the browser panel's place over the story canvas; one given
    // before the shell view exists waits for it.
    void attachBrowserPanel(GtkWidget* panel);

    platform::Window* keyWindow() const override;
    void activate() override;
    void showAbout(const platform::AboutInfo& info) override;
    void terminate() override;
    void replyToTerminate(bool quit) override;

private:
    void ensureWorkspaceSession();
    void watchActivation(GtkWindow* window);
    void checkActivation();
    static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload*, gpointer);

    AdwApplication* application_;
    GLibMainLoop& loop_;
    RuntimeOptions options_;
    GTlsCertificate* certificate_ = nullptr;
    WebKitWebContext* workspaceContext_ = nullptr;
    WebKitNetworkSession* workspaceSession_ = nullptr;
    std::unique_ptr<platform::CookieStore> cookies_;
    std::map<WebKitWebView*, WebKitWebViewAdapter*> views_;
    std::map<GtkWindow*, AdwWindowAdapter*> windows_;
    bool launched_ = false;
    bool active_ = false;
    guint activationCheck_ = 0;
    std::weak_ptr<ShellRoot> shellRoot_;
    GtkWidget* pendingBrowserPanel_ = nullptr;
};

}  // namespace vantu::gtkui
