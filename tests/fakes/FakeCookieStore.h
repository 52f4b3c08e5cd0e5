#pragma once

#include <vector>

#include "platform/CookieStore.h"

namespace vantu::fakes {

// Answers at once, in insertion order.
class FakeCookieStore : public platform::CookieStore {
public:
    void allCookies(std::function<void(std::vector<platform::Cookie>)> done) override {
        ++reads;
        done(cookies);
    }
    void setCookie(const platform::Cookie& cookie, std::function<void()> done) override {
        ++writes;
        if (!dropWrites) cookies.push_back(cookie);
        if (done) done();
    }

    std::vector<platform::Cookie> cookies;
    int reads = 0;
    int writes = 0;
    // Answers every write as the engine does, without keeping the cookie.
    bool dropWrites = false;
};

}  // namespace vantu::fakes
