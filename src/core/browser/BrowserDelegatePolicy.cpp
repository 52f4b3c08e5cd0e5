#include "browser/BrowserDelegatePolicy.h"

#include "common/Text.h"
#include "common/Translate.h"

#include <boost/url.hpp>

#include "common/Text.h"
#include "navigation/BrowserPolicy.h"

namespace vantu::browser::BrowserDelegatePolicy {
namespace {

constexpr std::string_view blankPage = "about:blank";
constexpr std::string_view blobPrefixScheme = "blob";

// The scheme of an absolute address, lowercased; empty when there is none.
std::string schemeOf(std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return {};
    return common::Text::asciiLowercase(parsed->scheme());
}

bool loadable(std::string_view url) { return url == blankPage || navigation::BrowserPolicy::allows(url); }

}  // namespace

ActionAnswer decideAction(const platform::NavigationAction& action) {
    const std::string_view url = action.url;
    if (url.empty()) return {};
    const auto allowed =
        action.shouldPerformDownload ? platform::NavigationDecision::download : platform::NavigationDecision::allow;
    if (loadable(url)) return {allowed, false};
    const std::string scheme = schemeOf(url);
    if (scheme == blobPrefixScheme && url.size() > 5 && navigation::BrowserPolicy::allows(url.substr(5)))
        return {allowed, false};
    const bool handOff = (scheme == "mailto" || scheme == "tel") &&
                         action.type == platform::NavigationType::linkActivated && action.userGesture;
    return {platform::NavigationDecision::cancel, handOff};
}

platform::ResponseDecision decideResponse(const platform::NavigationResponse& response) {
    return response.canShowMimeType ? platform::ResponseDecision::allow : platform::ResponseDecision::download;
}

std::optional<int> restrictedPort(std::string_view url) {
    // The Fetch standard's bad ports.
    static constexpr int blocked[] = {
        0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,
        53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,
        123,  135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,
        532,  540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049,
        3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_port()) return std::nullopt;
    const std::string scheme = common::Text::asciiLowercase(parsed->scheme());
    if (scheme != "https" && scheme != "http") return std::nullopt;
    const auto digits = parsed->port();
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    const int port = static_cast<int>(parsed->port_number());
    // Boost reads a port beyond 65535 as 0; such an address is no address at all.
    if (port == 0 && digits.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
    for (int p : blocked)
        if (p == port) return port;
    return std::nullopt;
}

bool allowsNewWindow(std::string_view url) { return !url.empty() && loadable(url); }

bool ignoresFailure(const common::Error& error) {
    return error.kind == common::ErrorKind::cancelled || error.kind == common::ErrorKind::loadInterrupted;
}

std::string failureStatus(const common::Error& error) {
    return error.description + text::tr(" Use Reload to try again.");
}

std::string dialogTitle(std::string_view pageURL) {
    auto parsed = boost::urls::parse_uri(pageURL);
    if (parsed && parsed->has_authority()) {
        std::string host = parsed->host_address();
        if (!host.empty()) return host;
    }
    return text::tr("Website");
}

std::string promptFieldLabel(std::string_view message) {
    std::string label = common::Text::oneLine(message, 120);
    return label.empty() ? text::tr("Answer") : label;
}

}  // namespace vantu::browser::BrowserDelegatePolicy
