#include "browser/BrowserDelegatePolicy.h"

#include "common/Text.h"

#include <climits>
#include <memory>

#include <boost/url.hpp>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "common/Text.h"
#include "policy/BrowserPolicy.h"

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

bool loadable(std::string_view url) { return url == blankPage || policy::BrowserPolicy::allows(url); }

}  // namespace

ActionAnswer decideAction(const platform::NavigationAction& action) {
    const std::string_view url = action.url;
    if (url.empty()) return {};
    const auto allowed = action.shouldPerformDownload ? platform::NavigationDecision::download
                                                      : platform::NavigationDecision::allow;
    if (loadable(url)) return {allowed, false};
    const std::string scheme = schemeOf(url);
    if (scheme == blobPrefixScheme && url.size() > 5 && policy::BrowserPolicy::allows(url.substr(5)))
        return {allowed, false};
    const bool handOff = (scheme == "mailto" || scheme == "tel") &&
                         action.type == platform::NavigationType::linkActivated && action.userGesture;
    return {platform::NavigationDecision::cancel, handOff};
}

platform::ResponseDecision decideResponse(const platform::NavigationResponse& response) {
    return response.canShowMimeType ? platform::ResponseDecision::allow : platform::ResponseDecision::download;
}

bool allowsNewWindow(std::string_view url) { return !url.empty() && loadable(url); }

bool ignoresFailure(const common::Error& error) {
    if (error.code == common::URLError::cancelledCode) return true;
    return error.domain == common::WebKitError::domain &&
           error.code == common::WebKitError::frameLoadInterruptedCode;
}

std::string failureStatus(const common::Error& error) { return error.description + " Use Reload to try again."; }

std::string dialogTitle(std::string_view pageURL) {
    auto parsed = boost::urls::parse_uri(pageURL);
    if (parsed && parsed->has_authority()) {
        std::string host = parsed->host_address();
        if (!host.empty()) return host;
    }
    return "Website";
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 2)) text = text.substr(0, INT32_MAX / 2);
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string result;
    if (U_FAILURE(status) || !characters) {
        // Without grapheme data, code points are the nearest count.
        int32_t end = unicode.moveIndex32(0, static_cast<int32_t>(std::min<std::size_t>(count, INT32_MAX)));
        unicode.tempSubString(0, end).toUTF8String(result);
        return result;
    }
    characters->setText(unicode);
    int32_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) {
            end = unicode.length();
            break;
        }
        end = next;
    }
    unicode.tempSubString(0, end).toUTF8String(result);
    return result;
}

std::string promptFieldLabel(std::string_view message) {
    std::string label = common::Text::oneLine(message, 120);
    return label.empty() ? std::string("Answer") : label;
}

}  // namespace vantu::browser::BrowserDelegatePolicy
