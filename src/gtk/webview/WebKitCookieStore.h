#pragma once

#include <memory>

#include <webkit/webkit.h>

#include "platform/CookieStore.h"

namespace vantu::gtkui {

// A web view network session's cookies. Answers arrive on the main context; none arrives
// once the store is destroyed.
class WebKitCookieStore final : public platform::CookieStore {
public:
    explicit WebKitCookieStore(WebKitCookieManager* manager);
    ~WebKitCookieStore() override;
    WebKitCookieStore(const WebKitCookieStore&) = delete;
    WebKitCookieStore& operator=(const WebKitCookieStore&) = delete;

    // A failed read answers an empty list.
    void allCookies(std::function<void(std::vector<platform::Cookie>)> done) override;
    // Answers whether or not the engine took the cookie.
    void setCookie(const platform::Cookie& cookie, std::function<void()> done) override;

    static platform::Cookie fromSoup(SoupCookie* cookie);
    // A new SoupCookie (free with soup_cookie_free), or none when libsoup refuses the fields.
    static SoupCookie* toSoup(const platform::Cookie& cookie);

private:
    struct Alive {};

    WebKitCookieManager* manager_;
    GCancellable* cancellable_;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

}  // namespace vantu::gtkui
