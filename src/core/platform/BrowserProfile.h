#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/WebView.h"

namespace vantu::platform {

enum class WebsiteDataType { cookies, diskCache, memoryCache };

// The native browser's own persistent profile: one data store shared by all its pages and
// kept apart from the workspace's. Every page made here has a fresh, empty user content
// manager (no channel to the native side), the engine's default user agent and media that
// waits for a user action; downloads its pages start arrive at the page's delegate.
class BrowserProfile {
public:
    virtual ~BrowserProfile() = default;
    // A new page; with `related`, the page the engine asked a new window for, sharing its
    // process so the engine can load the requested address into the answer.
    virtual std::shared_ptr<WebView> createPage(WebView* related) = 0;
    // Removes data of these types, modified at any time, from this profile only.
    virtual void removeData(const std::vector<WebsiteDataType>& types, std::function<void()> done) = 0;
};

}  // namespace vantu::platform
