#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/CookieParser.h"
#include "platform/MainLoop.h"

namespace vantu::fakes {

// A plain reading of "Set-Cookie" for the core's tests, so that they can be written as headers.
// The field is split into cookies at every ", " that is followed by "name=" (so Expires dates,
// which hold a comma, are not supported here: use Max-Age). Each cookie is "name=value" and
// "; "-separated attributes: Domain (the cookie is dropped unless the URL's host domain-matches
// it; its domain is then "." and the attribute), Path (kept when it starts with "/", else "/"),
// Secure, HttpOnly and Max-Age (seconds from the loop's wall clock; 0 or less is already past).
// Without Domain the domain is the URL's host. Every parsed cookie is answered, in order.
// The real reading is libsoup's (src/gtk/SoupCookieParser), tested on its own.
class FakeCookieParser : public platform::CookieParser {
public:
    explicit FakeCookieParser(platform::MainLoop& loop) : loop_(loop) {}

    std::vector<platform::Cookie> parseSetCookie(const std::string& value, const std::string& url) const override {
        calls.push_back({value, url});
        std::vector<platform::Cookie> cookies;
        for (const auto& piece : splitCookies(value))
            if (auto cookie = parseOne(piece, hostOf(url))) cookies.push_back(*cookie);
        return cookies;
    }

    struct Call {
        std::string value;
        std::string url;
    };
    mutable std::vector<Call> calls;

private:
    static std::string trim(std::string text) {
        while (!text.empty() && text.front() == ' ') text.erase(text.begin());
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    static std::string lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    static std::string hostOf(const std::string& url) {
        auto start = url.find("://");
        if (start == std::string::npos) return {};
        start += 3;
        auto end = url.find_first_of(":/?#", start);
        return lower(url.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    static std::vector<std::string> splitCookies(const std::string& value) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (std::size_t at = value.find(", "); at != std::string::npos; at = value.find(", ", at + 2)) {
            const std::string rest = value.substr(at + 2);
            const auto equals = rest.find('=');
            const auto semicolon = rest.find(';');
            if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) continue;
            pieces.push_back(value.substr(start, at - start));
            start = at + 2;
        }
        pieces.push_back(value.substr(start));
        return pieces;
    }
    std::optional<platform::Cookie> parseOne(const std::string& text, const std::string& host) const {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
            auto at = text.find(';', start);
            parts.push_back(trim(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
            if (at == std::string::npos) break;
            start = at + 1;
        }
        platform::Cookie cookie;
        const auto equals = parts[0].find('=');
        if (equals == std::string::npos) {
            cookie.value = parts[0];
        } else {
            cookie.name = trim(parts[0].substr(0, equals));
            cookie.value = trim(parts[0].substr(equals + 1));
        }
        cookie.domain = host;
        cookie.path = "/";
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const auto eq = parts[i].find('=');
            const std::string name = lower(trim(parts[i].substr(0, eq)));
            const std::string value = eq == std::string::npos ? std::string() : trim(parts[i].substr(eq + 1));
            if (name == "secure")
                cookie.secure = true;
            else if (name == "httponly")
                cookie.httpOnly = true;
            else if (name == "path")
                cookie.path = !value.empty() && value.front() == '/' ? value : "/";
            else if (name == "max-age") {
                const long long seconds = std::stoll(value);
                cookie.expires = seconds <= 0 ? std::chrono::system_clock::time_point{}
                                              : loop_.wallNow() + std::chrono::seconds(seconds);
            } else if (name == "domain") {
                std::string domain = lower(value);
                if (!domain.empty() && domain.front() == '.') domain.erase(domain.begin());
                const bool matches =
                    host == domain || (host.size() > domain.size() &&
                                       host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                                       host[host.size() - domain.size() - 1] == '.');
                if (!matches) return std::nullopt;
                cookie.domain = "." + domain;
            }
        }
        return cookie;
    }

    platform::MainLoop& loop_;
};

}  // namespace vantu::fakes
