#include "navigation/BrowserPolicy.h"

#include <array>
#include <climits>
#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <boost/url.hpp>

#include "common/Configuration.h"
#include "common/Text.h"
#include "page/Origin.h"

namespace vantu::navigation::BrowserPolicy {
namespace {

constexpr int32_t longestTypedAddress = 4096;  // user-perceived characters
constexpr int32_t longestAgentURL = 2048;      // UTF-16 code units, like the page counts them
constexpr int32_t longestAgentTitle = 120;
constexpr int32_t longestAgentReason = 500;
constexpr std::string_view bareHostPrefix = "https://";
constexpr std::string_view searchKey = "q";
constexpr std::array<std::string_view, 4> proposalKeys = {"requestId", "url", "title", "reason"};

const uint8_t* bytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Strict UTF-8 (no surrogates, no overlong forms), and short enough for ICU's 32-bit indices.
bool validUTF8(std::string_view text) {
    return text.size() <= static_cast<size_t>(INT32_MAX) && common::Text::isValidUtf8(text);
}

// The white-space-and-newline set: general category Z, U+0009 to U+000D and U+0085.
bool isBlank(UChar32 c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85 || (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0; }

// `text` must be valid UTF-8.
std::string_view trimmed(std::string_view text) {
    const uint8_t* bytes = bytesOf(text);
    int32_t start = 0;
    auto end = static_cast<int32_t>(text.size());
    while (start < end) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        if (!isBlank(c)) break;
        start = next;
    }
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (!isBlank(c)) break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Any code point of general category Cc or Cf. `text` must be valid UTF-8.
bool hasControlOrFormat(std::string_view text) {
    const uint8_t* bytes = bytesOf(text);
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if ((U_GET_GC_MASK(c) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0) return true;
    }
    return false;
}

// In valid UTF-8 every byte below 0x80 is an ASCII code point, so a byte test is exact.
bool asciiControl(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// At most `limit` user-perceived characters (extended grapheme clusters). `text` must be valid UTF-8.
bool withinCharacters(std::string_view text, int32_t limit) {
    // A cluster holds at least one code point, so few code points settle it without segmenting.
    const uint8_t* bytes = bytesOf(text);
    const auto length = static_cast<int32_t>(text.size());
    int32_t codePoints = 0;
    for (int32_t i = 0; i < length && codePoints <= limit; ++codePoints) U8_FWD_1(bytes, i, length);
    if (codePoints <= limit) return true;

    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) return false;
    clusters->setText(unicode);
    int32_t count = 0;
    for (int32_t boundary = clusters->next(); boundary != icu::BreakIterator::DONE; boundary = clusters->next())
        if (++count > limit) return false;
    return true;
}

// At most `limit` UTF-16 code units. `text` must be valid UTF-8.
bool withinCodeUnits(std::string_view text, int32_t limit) {
    // Every UTF-8 sequence of n bytes is at least n/3 code units: long byte strings fail outright.
    if (text.size() > static_cast<size_t>(limit) * 3) return false;
    return common::Text::utf16Length(text) <= static_cast<size_t>(limit);
}

bool allowsParsed(const boost::urls::url_view& url) {
    const std::string scheme = common::Text::asciiLowercase(url.scheme());
    if (scheme != "https" && scheme != "http") return false;
    if (!url.has_authority() || url.encoded_host().empty()) return false;
    if (url.has_userinfo()) return false;
    return true;
}

std::optional<std::string> searchAddress(std::string_view phrase) {
    auto endpoint = boost::urls::parse_uri(common::configuration().searchEndpoint);
    if (!endpoint) return std::nullopt;
    boost::urls::url search(*endpoint);
    search.remove_query();
    // Only unreserved characters stay literal: a "+" left as is would reach the search as a space.
    const std::string value = boost::urls::encode(phrase, boost::urls::unreserved_chars);
    search.encoded_params().append({boost::urls::pct_string_view(searchKey), boost::urls::pct_string_view(value)});
    return std::string(search.buffer());
}

// Canonical lowercase 8-4-4-4-12 form, the only spelling a UUID written back and lowercased has.
bool canonicalUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

const std::string* textValue(const nlohmann::json& value) {
    if (!value.is_string()) return nullptr;
    const auto& text = value.get_ref<const std::string&>();
    return validUTF8(text) ? &text : nullptr;
}

bool agentURL(const nlohmann::json& value) {
    const std::string* text = textValue(value);
    if (!text || !withinCodeUnits(*text, longestAgentURL)) return false;
    if (text->find(' ') != std::string::npos || asciiControl(*text)) return false;
    auto parsed = boost::urls::parse_uri_reference(*text);
    if (!parsed || !allowsParsed(*parsed)) return false;
    // The parser keeps the text as written; anything it would have to complete was refused above.
    return parsed->buffer() == *text;
}

bool agentText(const nlohmann::json& value, int32_t limit) {
    const std::string* text = textValue(value);
    if (!text || trimmed(*text).empty()) return false;
    return withinCodeUnits(*text, limit) && !asciiControl(*text);
}

}  // namespace

bool allows(std::string_view url) {
    try {
        auto parsed = boost::urls::parse_uri_reference(url);
        return parsed && allowsParsed(*parsed);
    } catch (...) {
        return false;
    }
}

std::optional<std::string> address(std::string_view typed) {
    try {
        if (!validUTF8(typed)) return std::nullopt;
        const std::string_view text = trimmed(typed);
        if (text.empty() || hasControlOrFormat(text) || !withinCharacters(text, longestTypedAddress))
            return std::nullopt;

        // A typed scheme is the user's word: it loads or nothing does, never a search.
        if (auto parsed = boost::urls::parse_uri_reference(text); parsed && parsed->has_scheme()) {
            if (!allowsParsed(*parsed)) return std::nullopt;
            return std::string(text);
        }

        if (text.find(' ') == std::string_view::npos && text.find('.') != std::string_view::npos) {
            std::string candidate = std::string(bareHostPrefix) + std::string(text);
            if (auto parsed = boost::urls::parse_uri(candidate); parsed && allowsParsed(*parsed)) return candidate;
        }
        return searchAddress(text);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<AgentNavigation> agentNavigation(const nlohmann::json& proposal) {
    try {
        if (!proposal.is_object() || proposal.size() != proposalKeys.size()) return std::nullopt;
        for (auto key : proposalKeys)
            if (!proposal.contains(key)) return std::nullopt;

        const auto& requestId = proposal.at("requestId");
        const auto& url = proposal.at("url");
        const auto& title = proposal.at("title");
        const auto& reason = proposal.at("reason");
        if (!requestId.is_string() || !canonicalUUID(requestId.get_ref<const std::string&>())) return std::nullopt;
        if (!agentURL(url)) return std::nullopt;
        if (!agentText(title, longestAgentTitle)) return std::nullopt;
        if (!agentText(reason, longestAgentReason)) return std::nullopt;

        return AgentNavigation{requestId.get<std::string>(), url.get<std::string>(), title.get<std::string>(),
                               reason.get<std::string>()};
    } catch (...) {
        return std::nullopt;
    }
}

bool trustedBridge(std::string_view host, std::string_view scheme, int port, bool mainFrame) {
    if (!mainFrame) return false;
    return page::Origin::ofFrame({mainFrame, "", std::string(scheme), std::string(host), port}).isProduction();
}

}  // namespace vantu::navigation::BrowserPolicy
