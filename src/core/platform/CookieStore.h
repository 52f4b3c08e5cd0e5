#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantu::platform {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    bool secure = false;
    bool httpOnly = false;
    // None for a session cookie.
    std::optional<std::chrono::system_clock::time_point> expires;
};

// A web view data store's cookies; answers arrive on the main loop.
class CookieStore {
public:
    virtual ~CookieStore() = default;
    // In the store's order.
    virtual void allCookies(std::function<void(std::vector<Cookie>)> done) = 0;
    virtual void setCookie(const Cookie& cookie, std::function<void()> done) = 0;
};

}  // namespace vantu::platform
