#pragma once

#include "platform/CookieParser.h"

namespace vantu::gtkui {

// libsoup's RFC 6265 reading of a "Set-Cookie" field (soup_cookie_parse): one cookie per field
// (of a field folded from several, the first), none when libsoup refuses it for the address
// (a Domain the host does not domain-match, an address that is not HTTP).
class SoupCookieParser final : public platform::CookieParser {
public:
    std::vector<platform::Cookie> parseSetCookie(const std::string& value, const std::string& url) const override;
};

}  // namespace vantu::gtkui
