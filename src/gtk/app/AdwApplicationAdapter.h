#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtk/app/Compat.h"
#include "gtk/app/GLibMainLoop.h"
#include "gtk/app/GMenuBarAdapter.h"
#include "gtk/app/SignalConnection.h"
#include "platform/Application.h"
#include "platform/CookieStore.h"

namespace vantu::gtkui {

class AdwWindowAdapter;
class WebKitWebViewAdapter;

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
    AdwApplicationAdapter(GtkApplication* application, GLibMainLoop& loop, RuntimeOptions options);
    ~AdwApplicationAdapter() override;
    AdwApplicationAdapter(const AdwApplicationAdapter&) = delete;
    AdwApplicationAdapter& operator=(const AdwApplicationAdapter&) = delete;

    GtkApplication* application() const { return application_; }
    GTlsCertificate* trustedCertificate() const { return certificate_; }

    std::shared_ptr<platform::WebView> createWebView(const platform::WebViewConfiguration& configuration) override;
    std::shared_ptr<platform::WebView> createPopupWebView(platform::WebView& opener,
                                                          const platform::PopupConfiguration& configuration) override;
    std::shared_ptr<platform::Window> createWindow(const platform::WindowSpec& windowSpec,
                                                   platform::WebView& content) override;
    std::shared_ptr<platform::Window> createPanel(const platform::PanelSpec& panel,
                                                  std::function<void()> onCancel) override;
    std::shared_ptr<platform::ShellView> createShellView(platform::Window& window,
                                                         platform::WebView& workspace) override;
    platform::CookieStore& workspaceCookieStore() override;
    platform::MenuBar& menuBar() override { return menuBar_; }

    // The application's platform window for a toplevel, when it has one.
    platform::Window* windowFor(GtkWindow* toplevel) const;
    // Counts `window` among the application's own (for activation and windowFor) until untracked.
    void trackWindow(AdwWindowAdapter& window);
    void untrackWindow(AdwWindowAdapter& window);

    platform::Window* activeWindow() const override;
    void activate() override;
    void showAbout(const platform::AboutInfo& info) override;
    void requestQuit() override;

private:
    std::shared_ptr<platform::Window> handOut(std::shared_ptr<AdwWindowAdapter> window);
    void ensureWorkspaceSession();
    // The platform web view over `widget`, known to the application until it goes.
    std::shared_ptr<platform::WebView> adopt(WebKitWebView* widget);
    void checkActivation();
    static void handleActivate(GApplication*, gpointer);
    static void handleShutdown(GApplication*, gpointer);
    static void handleDownloadStarted(WebKitNetworkSession*, WebKitDownload*, gpointer);
    static void handleActiveChanged(GObject*, GParamSpec*, gpointer);

    GtkApplication* application_;
    GLibMainLoop& loop_;
    RuntimeOptions options_;
    GTlsCertificate* certificate_ = nullptr;
    WebKitWebContext* workspaceContext_ = nullptr;
    WebKitNetworkSession* workspaceSession_ = nullptr;
    std::unique_ptr<platform::CookieStore> cookies_;
    std::map<WebKitWebView*, WebKitWebViewAdapter*> views_;
    struct Tracked {
        AdwWindowAdapter* window;
        SignalConnection activeChanged;
    };
    std::map<GtkWindow*, Tracked> windows_;
    bool launched_ = false;
    bool active_ = false;
    guint activationCheck_ = 0;
    GMenuBarAdapter menuBar_;
    std::vector<SignalConnection> connections_;
    AliveToken alive_ = std::make_shared<bool>(true);
};

}  // namespace vantu::gtkui
