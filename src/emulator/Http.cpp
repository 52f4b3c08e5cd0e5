#include "Http.hpp"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace emu {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string toHex(const unsigned char* data, std::size_t length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0f]);
    }
    return out;
}

} // namespace

std::optional<std::string> Request::header(std::string_view name) const
{
    auto values = headerValues(name);
    if (values.empty())
        return std::nullopt;
    std::string joined = values.front();
    for (std::size_t i = 1; i < values.size(); ++i)
        joined += ", " + values[i];
    return joined;
}

std::vector<std::string> Request::headerValues(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            values.push_back(value);
    }
    return values;
}

std::string Request::param(const std::string& name, const std::string& fallback) const
{
    auto it = params.find(name);
    return it == params.end() ? fallback : it->second;
}

std::string dumpJson(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Response jsonResponse(int status, const Json& value)
{
    Response response;
    response.status = status;
    response.contentType = "application/json";
    response.body = dumpJson(value);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

Response errorResponse(int status, std::string_view message)
{
    return jsonResponse(status, Json{{"error", std::string(message)}});
}

Response htmlResponse(std::string html, int status)
{
    Response response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(html);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

std::optional<Json> parseObject(std::string_view body)
{
    Json value = Json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        // The emulator must not run with predictable secrets.
        std::fputs("vantu-emulator: no secure random source\n", stderr);
        std::abort();
    }
    return toHex(buffer.data(), buffer.size());
}

std::string randomUuid()
{
    std::string hex = randomHex(16);
    hex[12] = '4';                                            // version 4
    hex[16] = "89ab"[hexValue(hex[16]) & 0x3];                // RFC 4122 variant
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-"
        + hex.substr(20);
}

std::string sha256Hex(std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        return {};
    return toHex(digest.data(), length);
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string fillTemplate(std::string_view text, const std::map<std::string, std::string>& values)
{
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

bool isLowerHex(std::string_view text, std::size_t length)
{
    if (text.size() != length)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool isLowerUuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isLowerHex(text.substr(i, 1), 1))
            return false;
    }
    return true;
}

std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xc0) == 0x80)
            continue;     // continuation byte
        units += c >= 0xf0 ? 2 : 1; // four-byte sequences become surrogate pairs
    }
    return units;
}

bool hasAsciiControl(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string lowercase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::pair<std::string, std::string>> parseCookieHeader(std::string_view header)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t position = 0;
    while (position <= header.size()) {
        std::size_t end = header.find(';', position);
        if (end == std::string_view::npos)
            end = header.size();
        std::string_view piece = header.substr(position, end - position);
        std::size_t equals = piece.find('=');
        std::string name = trim(equals == std::string_view::npos ? piece : piece.substr(0, equals));
        std::string value = equals == std::string_view::npos ? std::string() : trim(piece.substr(equals + 1));
        if (!name.empty() || !value.empty())
            pairs.emplace_back(std::move(name), std::move(value));
        position = end + 1;
    }
    return pairs;
}

} // namespace emu
