#include "common/UrlPath.h"

#include <boost/url/pct_string_view.hpp>

#include "common/Url.h"

namespace vantu::common::UrlPath {
namespace {

// The path as written: after "scheme:" and "//authority" when present, up to "?" or "#".
std::string_view encodedPath(std::string_view url) {
    std::size_t start = Url::afterScheme(url);
    if (url.substr(start, 2) == "//") {
        start = url.find_first_of("/?#", start + 2);
        if (start == std::string_view::npos) return {};
    }
    std::size_t end = url.find_first_of("?#", start);
    if (end == std::string_view::npos) end = url.size();
    return url.substr(start, end - start);
}

}  // namespace

std::string decoded(std::string_view url) {
    const std::string_view raw = encodedPath(url);
    // Escaping each stray "%" makes the text a valid percent-encoded string that decodes back
    // to that "%"; every other byte decodes to itself.
    std::string escaped;
    escaped.reserve(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) {
        escaped += raw[k];
        if (raw[k] == '%' && !Url::startsEscape(raw, k)) escaped += "25";
    }
    auto encoded = boost::urls::make_pct_string_view(escaped);
    std::string path = encoded ? encoded->decode() : escaped;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace vantu::common::UrlPath
