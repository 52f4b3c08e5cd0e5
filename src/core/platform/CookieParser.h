#pragma once

#include <string>
#include <vector>

#include "platform/CookieStore.h"

namespace vantu::platform {

// The platform's reading of a "Set-Cookie" header field by the cookie rules of RFC 6265.
class CookieParser {
public:
    virtual ~CookieParser() = default;
    // The cookies that a user agent takes from one "Set-Cookie" field `value` of a response from
    // `url`, in the order parsed, with their domain and path resolved against `url` (a host-only
    // cookie has the bare host as its domain; a Domain attribute gives a leading dot). Cookies
    // that the rules refuse for `url` (a Domain the host does not match) are left out; a field
    // that yields nothing answers an empty list. An expired cookie is answered with its date.
    virtual std::vector<Cookie> parseSetCookie(const std::string& value, const std::string& url) const = 0;
};

}  // namespace vantu::platform
