/*
 * Builds responses, reads headers and cookies and converts text for the handlers, without any
 * state of its own. Error answers run through jsonResponse() and dumpJson(), so bytes that are not
 * UTF-8 cannot make them throw. Strings that GLib allocates go through adopt(), which copies and
 * frees them, so callers get no GLib pointer to release. Cookies are read with headerValues()
 * first and parseCookieHeader() on each value, as header() would join repeats with commas.
 */
#include "Http.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <glib.h>
#include <openssl/rand.h>

namespace vantu::emulator {

namespace {

// Takes a text GLib allocated and frees it.
std::string adopt(char* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

bool isLowerHexDigit(char c) { return g_ascii_isxdigit(c) && !g_ascii_isupper(c); }

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
    auto values = headerValues(name);
    if (values.empty()) return std::nullopt;
    std::string joined = values.front();
    for (std::size_t i = 1; i < values.size(); ++i) joined += ", " + values[i];
    return joined;
}

std::vector<std::string> Request::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        // Sizes are compared first because the call looks at name.size() characters only: "Cookie"
        // would otherwise match a "Cookie2" header too.
        if (key.size() == name.size() && g_ascii_strncasecmp(key.c_str(), name.data(), name.size()) == 0)
            values.push_back(value);
    }
    return values;
}

std::string Request::param(const std::string& name, const std::string& fallback) const {
    auto it = params.find(name);
    return it == params.end() ? fallback : it->second;
}

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Response jsonResponse(int status, const Json& value) {
    Response response;
    response.status = status;
    response.contentType = "application/json";
    response.body = dumpJson(value);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

Response errorResponse(int status, std::string_view message) {
    return jsonResponse(status, Json{{"error", std::string(message)}});
}

Response htmlResponse(std::string html, int status) {
    Response response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(html);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

std::optional<Json> parseObject(std::string_view body) {
    // The final false turns a syntax error, an empty body included, into a discarded value instead
    // of an exception.
    Json value = Json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::string randomHex(std::size_t bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string buffer(bytes, '\0');
    // GLib's own generator is not meant for secrets, and session values are secrets.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(buffer.size())) != 1) {
        // The emulator must not run with predictable secrets.
        std::fputs("vantu-emulator: no secure random source\n", stderr);
        std::abort();
    }
    std::string out;
    out.reserve(bytes * 2);
    // Unsigned matters: as a signed char, 0xa7 would be negative and c >> 4 would index before the
    // table.
    for (unsigned char c : buffer) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0f]);
    }
    return out;
}

std::string randomUuid() { return adopt(g_uuid_string_random()); }

std::string sha256Hex(std::string_view data) {
    return adopt(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()), data.size()));
}

std::string percentDecode(std::string_view text) {
    GBytes* bytes = g_uri_unescape_bytes(text.data(), static_cast<gssize>(text.size()), nullptr, nullptr);
    // A malformed escape leaves the text as it was sent.
    if (!bytes) return std::string(text);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The size is passed on because the decoded text may hold a zero byte (%00), and data is null
    // when the result is empty.
    std::string out(data ? data : "", size);
    g_bytes_unref(bytes);
    return out;
}

std::string htmlEscape(std::string_view text) {
    // Escaping walks characters, so bytes that are not UTF-8 (a phrase cut short) become U+FFFD first.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        std::string valid = adopt(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
        return adopt(g_markup_escape_text(valid.c_str(), static_cast<gssize>(valid.size())));
    }
    return adopt(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
}

// Works in one pass and never looks inside the values it puts in, so a value with placeholders of
// its own must be filled beforehand, as studioPage() does. Unknown keys stay in the text as
// written, and values go in unescaped, so escaping is up to the caller.
std::string fillTemplate(std::string_view text, const std::map<std::string, std::string>& values) {
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t open = text.find("{{", position);
        if (open == std::string_view::npos) {
            out.append(text.substr(position));
            break;
        }
        std::size_t close = text.find("}}", open + 2);
        if (close == std::string_view::npos) {
            out.append(text.substr(position));
            break;
        }
        // In "a{{PORT}}b" open is 1 and close is 7: "a" is copied, the key is the 4 characters
        // from 3 on, and the scan goes on at 9.
        out.append(text.substr(position, open - position));
        std::string key(text.substr(open + 2, close - open - 2));
        auto it = values.find(key);
        if (it != values.end())
            out += it->second;
        else
            out.append(text.substr(open, close + 2 - open));
        position = close + 2;
    }
    return out;
}

bool isLowerHex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), isLowerHexDigit);
}

bool isLowerUuid(std::string_view text) {
    // GLib accepts capitals as well, hence the second test; the copy gives it the terminator a
    // view may lack.
    return g_uuid_string_is_valid(std::string(text).c_str()) &&
           std::none_of(text.begin(), text.end(), [](char c) { return g_ascii_isupper(c); });
}

// Needs valid UTF-8, since each step goes by the length the lead byte announces. "é" takes two
// bytes but counts 1, an emoji beyond U+FFFF takes four and counts 2.
std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char* p = utf8.data(); p < utf8.data() + utf8.size(); p = g_utf8_next_char(p))
        units += g_utf8_get_char(p) > 0xffff ? 2 : 1;  // beyond the first plane: a surrogate pair
    return units;
}

double nowSeconds() { return static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC; }

std::string lowercase(std::string_view text) {
    return adopt(g_ascii_strdown(text.data(), static_cast<gssize>(text.size())));
}

std::string uppercase(std::string_view text) {
    return adopt(g_ascii_strup(text.data(), static_cast<gssize>(text.size())));
}

// Kept in order and with repeats, which the backend counts: libsoup's own request-cookie parser
// folds them into a table.
std::vector<std::pair<std::string, std::string>> parseCookieHeader(std::string_view header) {
    std::vector<std::pair<std::string, std::string>> pairs;
    gchar** pieces = g_strsplit(std::string(header).c_str(), ";", -1);
    for (gchar** piece = pieces; *piece; ++piece) {
        // Split at the first = only, so "a=b=c" gives the value "b=c".
        gchar** parts = g_strsplit(*piece, "=", 2);
        // An empty piece, as after a trailing semicolon, splits into no parts at all; the piece
        // itself then serves as the empty name.
        std::string name = g_strstrip(parts[0] ? parts[0] : *piece);
        std::string value = parts[0] && parts[1] ? g_strstrip(parts[1]) : "";
        g_strfreev(parts);
        // Drops empty pieces but keeps a name without = and a value without a name.
        if (!name.empty() || !value.empty()) pairs.emplace_back(std::move(name), std::move(value));
    }
    g_strfreev(pieces);
    return pairs;
}

}  // namespace vantu::emulator
