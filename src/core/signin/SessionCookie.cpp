#include "signin/SessionCookie.h"

#include <boost/url/parse.hpp>

#include "navigation/NavigationPolicy.h"

namespace vantu::signin::SessionCookie {

std::string productionHost() {
    auto parsed = boost::urls::parse_absolute_uri(navigation::NavigationPolicy::productionURL());
    if (!parsed) return {};
    return std::string(parsed->host_address());
}

bool isSessionValue(std::string_view value) {
    if (value.size() != 64) return false;
    for (char c : value)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool acceptable(const platform::Cookie& cookie, std::chrono::system_clock::time_point now) {
    const std::string host = productionHost();
    if (host.empty()) return false;
    return cookie.name == name && cookie.secure && cookie.httpOnly && cookie.domain == host && cookie.path == "/" &&
           isSessionValue(cookie.value) && (!cookie.expires || *cookie.expires > now);
}

}  // namespace vantu::signin::SessionCookie
