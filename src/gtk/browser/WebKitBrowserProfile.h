#pragma once

#include <map>
#include <memory>
#include <string>

#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"
#include "platform/BrowserProfile.h"
#include "platform/MainLoop.h"

namespace vantu::gtkui {

class WebKitWebViewAdapter;

struct BrowserProfileOptions {
    // The application's XDG data and cache directories; the profile lives in a folder named
    // by its identifier inside each.
    std::string dataDirectory;
    std::string cacheDirectory;
    // Trusted for the loopback hosts only (development and tests); may be null.
    GTlsCertificate* trustedCertificate = nullptr;
    bool cpuRendering = false;
};

// The native browser's persistent profile: a web context without the workspace's page
// extension and a network session of its own, made on the first page.
class WebKitBrowserProfile : public platform::BrowserProfile {
public:
    static constexpr const char* identifier = "4E9D6305-30B2-4D92-A861-4DE14F1B7C63";

    WebKitBrowserProfile(platform::MainLoop& loop, BrowserProfileOptions options);
    ~WebKitBrowserProfile() override;
    WebKitBrowserProfile(const WebKitBrowserProfile&) = delete;
    WebKitBrowserProfile& operator=(const WebKitBrowserProfile&) = delete;

    std::shared_ptr<platform::WebView> createPage(platform::WebView* related) override;
    void removeData(const std::vector<platform::WebsiteDataType>& types, std::function<void()> done) override;

    WebKitNetworkSession* session() const { return session_; }

private:
    void ensureSession();
    static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload*, gpointer);

    platform::MainLoop& loop_;
    BrowserProfileOptions options_;
    WebKitWebContext* context_ = nullptr;
    WebKitNetworkSession* session_ = nullptr;
    WebKitSettings* settings_ = nullptr;
    std::map<WebKitWebView*, WebKitWebViewAdapter*> pages_;
    AliveToken alive_ = std::make_shared<bool>(true);
    SignalConnection downloadStarted_;
};

}  // namespace vantu::gtkui
