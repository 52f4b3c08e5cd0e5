// Transport-neutral request and response records plus the small text helpers the
// emulator's handlers share, most of them thin wraps of GLib's. Nothing here knows about libsoup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantu::emulator {

using Json = nlohmann::json;

struct Request {
    std::string method;
    std::string path;   // as sent, still percent-encoded
    std::string query;  // raw query text, empty when absent
    std::string host;   // host the client addressed ("127.0.0.1" or "localhost")
    int port = 0;
    std::string remote;                         // peer address
    std::map<std::string, std::string> params;  // decoded query items, last one wins
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The client's end of the connection ("address:port"): requests that share it came over one
    // connection. And the HTTP version it spoke ("1.0", "1.1", "2").
    std::string connection;
    std::string httpVersion;
    std::uint64_t seq = 0;  // position in the request log, once recorded

    // Case-insensitive lookup; repeated headers are joined with ", ".
    std::optional<std::string> header(std::string_view name) const;
    // Every value of a repeated header, in order.
    std::vector<std::string> headerValues(std::string_view name) const;
    std::string param(const std::string& name, const std::string& fallback = {}) const;
    bool hasParam(const std::string& name) const { return params.count(name) != 0; }
};

struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The body goes on after `body`, chunk after chunk, for as long as the client reads.
    bool endless = false;
};

// Serialises without ever throwing on invalid UTF-8 (replaced by U+FFFD).
std::string dumpJson(const Json& value, int indent = -1);

Response jsonResponse(int status, const Json& value);
Response errorResponse(int status, std::string_view message);
Response htmlResponse(std::string html, int status = 200);

// Parses a JSON object body; nullopt for anything that is not an object.
std::optional<Json> parseObject(std::string_view body);

std::string randomHex(std::size_t bytes);
std::string randomUuid();  // canonical lowercase form
std::string sha256Hex(std::string_view data);
std::string percentDecode(std::string_view text);
std::string htmlEscape(std::string_view text);
// Replaces every "{{KEY}}" with its value.
std::string fillTemplate(std::string_view text, const std::map<std::string, std::string>& values);

bool isLowerHex(std::string_view text, std::size_t length);
bool isLowerUuid(std::string_view text);
// UTF-16 code units of valid UTF-8 text (nlohmann has already validated it).
std::size_t utf16Length(std::string_view utf8);

double nowSeconds();                           // wall clock, seconds since 1970
std::string lowercase(std::string_view text);  // ASCII letters only
std::string uppercase(std::string_view text);

// Cookie header pairs in order ("a=1; b=2" → {a,1},{b,2}).
std::vector<std::pair<std::string, std::string>> parseCookieHeader(std::string_view header);

}  // namespace vantu::emulator
