// libsoup's reading of the sign-in answer's "Set-Cookie", on GLib alone.

#include "gtk/net/SoupCookieParser.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantu::gtkui {
namespace {

const std::string kValue(64, 'a');
const std::string kAttrs = "; Path=/; Secure; HttpOnly; SameSite=Lax";
constexpr const char* kOrigin = "https://workspace.vantu.example/";

// The address supplies the host that the cookie's domain is taken from or matched against; tests
// that name none use kOrigin.
std::vector<platform::Cookie> parse(const std::string& header, const std::string& url = kOrigin) {
    return SoupCookieParser().parseSetCookie(header, url);
}

TEST(SoupCookieParser, AHostOnlySessionCookieHasTheBareHost) {
    auto cookies = parse("__Host-lumaform-desktop=" + kValue + kAttrs);
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, "__Host-lumaform-desktop");
    EXPECT_EQ(cookies[0].value, kValue);
    EXPECT_EQ(cookies[0].domain, "workspace.vantu.example");
    EXPECT_EQ(cookies[0].path, "/");
    EXPECT_TRUE(cookies[0].secure);
    EXPECT_TRUE(cookies[0].httpOnly);
    // Neither Max-Age nor Expires was sent, so there is no date: this is what marks a session
    // cookie.
    EXPECT_FALSE(cookies[0].expires);
}

TEST(SoupCookieParser, ThePortIsNotPartOfTheDomain) {
    auto cookies = parse("__Host-lumaform-desktop=" + kValue + kAttrs, "https://127.0.0.1:4443/");
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].domain, "127.0.0.1");
}

TEST(SoupCookieParser, OfAFoldedFieldOnlyTheFirstCookie) {
    // Two cookies joined by a comma, as when repeated header fields are folded into one. Their
    // values differ, all 'a' against all 'b', so the check on the value shows which one was kept.
    auto cookies = parse("__Host-lumaform-desktop=" + kValue + kAttrs +
                         ", __Host-lumaform-desktop=" + std::string(64, 'b') + kAttrs);
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].value, kValue);
    EXPECT_TRUE(cookies[0].httpOnly);
}

TEST(SoupCookieParser, AttributesAreReadAsTheRulesSay) {
    // Spelled out instead of using kAttrs, which already carries HttpOnly and Path=/.
    auto noHttpOnly = parse("__Host-lumaform-desktop=" + kValue + "; Path=/; Secure");
    ASSERT_EQ(noHttpOnly.size(), 1u);
    EXPECT_FALSE(noHttpOnly[0].httpOnly);
    auto otherPath = parse("__Host-lumaform-desktop=" + kValue + "; Path=/x; Secure; HttpOnly");
    ASSERT_EQ(otherPath.size(), 1u);
    EXPECT_EQ(otherPath[0].path, "/x");
    // A Domain attribute of the host itself makes a domain cookie, which is not host-only.
    auto domain = parse("__Host-lumaform-desktop=" + kValue + kAttrs + "; Domain=workspace.vantu.example");
    ASSERT_EQ(domain.size(), 1u);
    // The leading dot is what tells it from the host-only cookie of the first test, whose domain
    // is bare.
    EXPECT_EQ(domain[0].domain, ".workspace.vantu.example");
}

TEST(SoupCookieParser, ADomainTheHostDoesNotMatchYieldsNothing) {
    // A cookie's domain must be the host itself or a parent of it. Here it is a child, then an
    // unrelated name, then a name built on an IP address, which has no subdomains.
    EXPECT_TRUE(parse("__Host-lumaform-desktop=" + kValue + kAttrs + "; Domain=sub.workspace.vantu.example").empty());
    EXPECT_TRUE(parse("__Host-lumaform-desktop=" + kValue + kAttrs + "; Domain=other.example").empty());
    EXPECT_TRUE(
        parse("__Host-lumaform-desktop=" + kValue + kAttrs + "; Domain=sub.127.0.0.1", "https://127.0.0.1:4443/")
            .empty());
}

TEST(SoupCookieParser, AnAlreadyExpiredCookieKeepsItsPastDate) {
    // Read before any parsing, so each expiry below is compared with a moment earlier than its own
    // parse.
    const auto now = std::chrono::system_clock::now();
    auto zero = parse("__Host-lumaform-desktop=" + kValue + kAttrs + "; Max-Age=0");
    ASSERT_EQ(zero.size(), 1u);
    // Without a date the expired cookie would look like a session cookie, so the optional must be
    // filled as well as in the past.
    ASSERT_TRUE(zero[0].expires);
    EXPECT_LE(*zero[0].expires, now);
    auto past = parse("__Host-lumaform-desktop=" + kValue + kAttrs + "; Expires=Wed, 21 Oct 2015 07:28:00 GMT");
    ASSERT_EQ(past.size(), 1u);
    ASSERT_TRUE(past[0].expires);
    EXPECT_LT(*past[0].expires, now);
    auto lasting = parse("__Host-lumaform-desktop=" + kValue + kAttrs + "; Max-Age=3600");
    ASSERT_EQ(lasting.size(), 1u);
    ASSERT_TRUE(lasting[0].expires);
    // The expiry is about now + 3600 seconds; comparing with 3500 leaves 100 seconds for rounding.
    EXPECT_GT(*lasting[0].expires, now + std::chrono::seconds(3500));
}

TEST(SoupCookieParser, AnAddressThatIsNotHTTPYieldsNothing) {
    EXPECT_TRUE(parse("a=b", "not a url").empty());
    // The explicit length of 5 keeps the zero byte and the 'c' after it in the string; without it
    // the text would end at "a=b". The address is the valid default, so it is the header that is
    // refused here.
    EXPECT_TRUE(parse(std::string("a=b\0c", 5)).empty());
}

}  // namespace
}  // namespace vantu::gtkui
