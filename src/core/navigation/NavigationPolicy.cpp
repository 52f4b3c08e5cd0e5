/*
 * Decides what happens to an address a web view wants to open: where it goes, whether another
 * address loads instead, and whether an embedded frame may request it. The rules work on the parts
 * readAddress copies out after escaping and parsing the text, so they share one reading of it. The
 * functions at the end wrap the internal ones and turn an exception into the refusing answer:
 * blocked, false or none. The one thing kept here between calls is the list in
 * authenticationHosts, which follows the configuration generation.
 */
#include "navigation/NavigationPolicy.h"

#include <boost/url.hpp>

#include <algorithm>
#include <vector>

#include "common/Configuration.h"
#include "common/Text.h"
#include "common/Url.h"
#include "common/UrlPath.h"
#include "page/Origin.h"

namespace vantu::navigation {
namespace {

namespace urls = boost::urls;
namespace Text = common::Text;

constexpr int kHttpsPort = 443;
constexpr long kMaxEditorVersion = 1000000;

// The web engine hands over addresses in its own serialisation, which leaves some
// characters raw that a strict URI grammar refuses ("|", "^", "[" in a query, a stray
// "%", non-ASCII bytes from other callers). Percent-encoding exactly those characters
// keeps every component's decoded value and the address's structure as they were, and
// is a no-op for any text that already is a valid URI.
std::string escapedForParsing(std::string_view text) {
    // Brackets stay raw inside the authority, where they delimit an IPv6 literal.
    std::size_t authorityBegin = std::string_view::npos;
    std::size_t authorityEnd = std::string_view::npos;
    const std::size_t afterScheme = common::Url::afterScheme(text);
    if (text.substr(afterScheme, 2) == "//") {
        authorityBegin = afterScheme + 2;
        authorityEnd = text.find_first_of("/?#", authorityBegin);
        if (authorityEnd == std::string_view::npos) authorityEnd = text.size();
    }

    std::string out;
    out.reserve(text.size());
    bool inFragment = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        const char c = text[k];
        const bool inAuthority = authorityBegin != std::string_view::npos && k >= authorityBegin && k < authorityEnd;
        // Covers control characters, space, DEL and every non-ASCII byte. Escaping goes byte by
        // byte, so a two-byte UTF-8 character becomes two escapes.
        bool escape = byte <= 0x20 || byte >= 0x7F;
        switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}': escape = true; break;
        case '[':
        case ']': escape = !inAuthority; break;
        // A "%" that already begins an escape stays, which keeps valid text from being encoded
        // twice; "100%" becomes "100%25".
        case '%': escape = !common::Url::startsEscape(text, k); break;
        case '#':
            // The first "#" opens the fragment and must stay raw; later ones are data. The flag is
            // read before it is set, so "a#b#c" becomes "a#b%23c".
            escape = inFragment;
            inFragment = true;
            break;
        default: break;
        }
        if (escape)
            out += common::Url::percentEncoded(text.substr(k, 1));
        else
            out += c;
    }
    return out;
}

// The parts of an address the rules look at, read the way the platform's URL accessors
// read them. `parsed` is false for text that is no URI reference at all.
struct Address {
    bool parsed = false;
    std::string text;  // the escaped text the parts were read from
    bool hasScheme = false;
    std::string scheme;  // as written
    page::Origin origin;
    bool hasUserInfo = false;
    std::string path;
    bool hasFragment = false;
};

// The returned view points into `escaped` and owns nothing, so that string must outlive it.
// Callers pass the text of an Address they still hold, never a temporary.
std::optional<urls::url_view> parseReference(const std::string& escaped) {
    auto result = urls::parse_uri_reference(escaped);
    if (!result) return std::nullopt;
    return *result;
}

// Text that does not parse comes back with only `text` filled in. Its hasScheme stays false, which
// makes classify block it and isProductionAddress reject it.
Address readAddress(std::string_view text) {
    Address address;
    address.text = escapedForParsing(text);
    auto url = parseReference(address.text);
    if (!url) return address;
    address.parsed = true;
    address.hasScheme = url->has_scheme();
    address.scheme = std::string(url->scheme());
    address.origin = page::Origin::of(*url);
    address.hasUserInfo = url->has_userinfo();
    // The path rules compare this helper's result, not the path as written.
    address.path = common::UrlPath::decoded(address.text);
    address.hasFragment = url->has_fragment();
    return address;
}

struct QueryItem {
    std::string name;
    // None for a bare "x", an empty string for "x=".
    std::optional<std::string> value;
    std::string encoded;  // the item as written, for rebuilding the query unchanged
};

// The query as name/value items, percent-decoded ("+" is no space here). An empty
// query has no items; no query at all answers none.
std::optional<std::vector<QueryItem>> queryItems(const urls::url_view& url) {
    if (!url.has_query()) return std::nullopt;
    std::vector<QueryItem> items;
    // A lone "?" would otherwise be iterated as one item with an empty name.
    if (url.encoded_query().empty()) return items;
    for (auto param : url.encoded_params()) {
        QueryItem item;
        item.name = param.key.decode();
        item.encoded = std::string(param.key);
        if (param.has_value) {
            item.value = param.value.decode();
            item.encoded += '=';
            item.encoded += std::string(param.value);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Derived from the configuration in force and rebuilt whenever another one is installed.
const std::vector<std::string>& authenticationHosts() {
    // Tells the first call apart from a configuration whose generation happens to be 0. The
    // reference handed out is to the static list, so a later rebuild changes what an earlier
    // caller sees.
    static bool ready = false;
    static unsigned generation = 0;
    static std::vector<std::string> hosts;  // lowercased
    if (ready && generation == common::configurationGeneration()) return hosts;
    generation = common::configurationGeneration();
    ready = true;
    hosts.clear();
    for (const auto& host : common::configuration().authenticationHosts) hosts.push_back(Text::asciiLowercase(host));
    return hosts;
}

// A relative reference has no scheme and so never counts, nor does an address with user info, even
// when its host is the production one.
bool isProductionAddress(const Address& address) {
    return address.parsed && address.hasScheme && !address.hasUserInfo && address.origin.isProduction();
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

NavigationDestination clickOnly(bool userInitiated) {
    return userInitiated ? NavigationDestination::systemBrowser : NavigationDestination::blocked;
}

NavigationDestination classify(std::string_view text, bool userInitiated) {
    // Compared with the raw text, so only this exact spelling passes; "about:blank#x" goes on and
    // is blocked for its scheme.
    if (text == "about:blank") return NavigationDestination::insideApp;

    const Address address = readAddress(text);
    if (address.hasScheme && address.scheme == "blob") {
        // Skips the five characters of "blob:" and judges the address that follows. If that is not
        // a production address, control falls through and the scheme check below blocks it.
        const Address inner = readAddress(text.substr(5));
        if (isProductionAddress(inner)) return NavigationDestination::insideApp;
    }

    // Unparsed and relative text yields an empty scheme here and is therefore blocked along with
    // http and the rest.
    const std::string scheme = address.hasScheme ? Text::asciiLowercase(address.scheme) : std::string();
    if (scheme == "mailto" || scheme == "tel") return clickOnly(userInitiated);
    if (scheme != "https") return NavigationDestination::blocked;
    if (address.hasUserInfo) return NavigationDestination::blocked;

    // Production paths are decided completely here, so the configured authentication hosts are
    // consulted just for other origins.
    if (isProductionAddress(address)) {
        if (isOneOf(address.path, {"/pricing", "/billing", "/developers", "/download/mac"}))
            return clickOnly(userInitiated);
        if (isOneOf(address.path, {"/signin-with-chatgpt", "/sign-in", "/sign-up"}))
            return NavigationDestination::authentication;
        return NavigationDestination::insideApp;
    }

    const auto& hosts = authenticationHosts();
    // A missing port reads as 443. A listed host on port 8443 does not match and is treated like
    // any other site.
    if (std::find(hosts.begin(), hosts.end(), address.origin.host) != hosts.end() &&
        address.origin.port.value_or(kHttpsPort) == kHttpsPort)
        return NavigationDestination::authentication;

    return clickOnly(userInitiated);
}

// Sends the production root to the landing address and marks sign-out with surface=desktop.
// "/sign-out?surface=web&next=%2Fa" becomes "/sign-out?next=%2Fa&surface=desktop"; any other
// address gets none.
std::optional<std::string> redirect(std::string_view text) {
    const Address address = readAddress(text);
    if (!isProductionAddress(address)) return std::nullopt;
    if (address.path == "/") return NavigationPolicy::landingURL();
    if (address.path != "/sign-out") return std::nullopt;

    auto view = parseReference(address.text);
    if (!view) return std::nullopt;
    auto items = queryItems(*view).value_or(std::vector<QueryItem>{});
    const bool alreadyDesktop = std::any_of(items.begin(), items.end(), [](const QueryItem& item) {
        return item.name == "surface" && item.value == "desktop";
    });
    // Ends the redirect: the address built below carries this item, so asking about it again
    // answers none instead of looping.
    if (alreadyDesktop) return std::nullopt;

    std::string query;
    for (const auto& item : items) {
        // Every existing surface item is left out, so exactly one remains after the append below.
        if (item.name == "surface") continue;
        query += item.encoded;
        query += '&';
    }
    query += "surface=desktop";
    urls::url rebuilt(*view);
    // The items are still percent-encoded, and the encoded setter keeps their escapes; the plain
    // one would encode each "%" again.
    rebuilt.set_encoded_query(query);
    return std::string(rebuilt.buffer());
}

bool subframeRequest(std::string_view text) {
    const Address address = readAddress(text);
    if (isProductionAddress(address) && isOneOf(address.path, {"", "/", "/sign-out"})) return false;
    // The false flag has no effect on the answer, since clickOnly never returns authentication.
    // Addresses classified as blocked or systemBrowser are not refused here.
    return classify(text, false) != NavigationDestination::authentication;
}

bool isEditorId(std::string_view value) {
    if (value.size() < 16 || value.size() > 100) return false;
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// At most seven digits, the first not zero, so `number` cannot overflow: the largest value reached
// is 9999999. 1000000 is accepted, 1000001 and "07" are not.
bool isEditorVersion(std::string_view value) {
    if (value.empty() || value.size() > 7 || value.front() < '1' || value.front() > '9') return false;
    long number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return number <= kMaxEditorVersion;
}

bool editorWindow(std::string_view text) {
    const Address address = readAddress(text);
    if (!isProductionAddress(address) || address.path != "/editor" || address.hasFragment) return false;
    auto view = parseReference(address.text);
    if (!view) return false;
    auto items = queryItems(*view);
    // With exactly two items, finding both names below proves each occurs once and nothing else is
    // present. "id=A&id=B" leaves `version` null and is refused; the order of the two does not
    // matter.
    if (!items || items->size() != 2) return false;
    const QueryItem* id = nullptr;
    const QueryItem* version = nullptr;
    for (const auto& item : *items) {
        if (item.name == "id") id = &item;
        if (item.name == "version") version = &item;
    }
    if (!id || !version) return false;  // two items without both names
    return id->value && isEditorId(*id->value) && version->value && isEditorVersion(*version->value);
}

}  // namespace

const char* toString(NavigationDestination destination) {
    switch (destination) {
    case NavigationDestination::insideApp: return "insideApp";
    case NavigationDestination::authentication: return "authentication";
    case NavigationDestination::systemBrowser: return "systemBrowser";
    case NavigationDestination::blocked: return "blocked";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "blocked";
}

namespace NavigationPolicy {

const std::string& productionURL() { return page::Origin::productionURL(); }

int productionPort() { return page::Origin::productionPort(); }

bool isProduction(std::string_view url) {
    try {
        return isProductionAddress(readAddress(url));
    } catch (...) {
        return false;
    }
}

NavigationDestination destination(std::string_view url, bool userInitiated) {
    try {
        return classify(url, userInitiated);
    } catch (...) {
        return NavigationDestination::blocked;
    }
}

std::optional<std::string> desktopRedirect(std::string_view url) {
    try {
        return redirect(url);
    } catch (...) {
        return std::nullopt;
    }
}

bool subframeMayRequest(std::string_view url) {
    try {
        return subframeRequest(url);
    } catch (...) {
        return false;
    }
}

bool isEditorWindow(std::string_view url) {
    try {
        return editorWindow(url);
    } catch (...) {
        return false;
    }
}

EditorCloseState editorCloseState(const std::optional<nlohmann::json>& result) {
    // An editor that cannot be asked is treated as holding unsaved work, never as busy.
    const EditorCloseState unknown{true, false};
    if (!result || !result->is_object()) return unknown;
    auto dirty = result->find("dirty");
    auto blocked = result->find("blocked");
    if (dirty == result->end() || blocked == result->end()) return unknown;
    // Both fields must be real booleans. {"dirty":1,"blocked":false} counts as unknown, because a
    // partly readable answer is not used at all.
    if (!dirty->is_boolean() || !blocked->is_boolean()) return unknown;
    return {dirty->get<bool>(), blocked->get<bool>()};
}

std::string landingURL() { return productionURL() + "desktop"; }

}  // namespace NavigationPolicy
}  // namespace vantu::navigation
