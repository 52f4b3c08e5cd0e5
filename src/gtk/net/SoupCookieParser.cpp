#include "gtk/net/SoupCookieParser.h"

#include <libsoup/soup.h>

#include "gtk/webview/WebKitCookieStore.h"

namespace vantu::gtkui {

std::vector<platform::Cookie> SoupCookieParser::parseSetCookie(const std::string& value, const std::string& url) const {
    // A field never carries a NUL; one that does is not a header libsoup could have received.
    if (value.find('\0') != std::string::npos) return {};
    GUri* origin = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!origin) return {};
    std::vector<platform::Cookie> cookies;
    if (SoupCookie* cookie = soup_cookie_parse(value.c_str(), origin)) {
        cookies.push_back(WebKitCookieStore::fromSoup(cookie));
        soup_cookie_free(cookie);
    }
    g_uri_unref(origin);
    return cookies;
}

}  // namespace vantu::gtkui
