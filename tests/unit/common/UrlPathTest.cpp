/*
 * Checks how UrlPath::decoded takes the path out of a URL and decodes its percent escapes. It
 * works on text that a strict URI parser would refuse, such as a bad port or an unclosed IPv6
 * literal, and still finds the path. A missing path gives an empty string, which stays distinct
 * from the root "/".
 */
#include "common/UrlPath.h"

#include <gtest/gtest.h>

#include <string>

namespace vantu::common {
namespace {

// Decoding comes before the trailing slash is dropped: "/studio%2F" becomes "/studio/" and then
// "/studio". Just one slash goes, and a lone "/" is kept. Escapes are decoded in a single pass, so
// "%2541" gives "%41" and not "A". A "#" ends the path even when a "?" follows it. "1a:" is no
// scheme, as it starts with a digit, so the whole text is the path.
TEST(UrlPath, DecodedReadsThePathAsThePlatformDoes) {
    struct Case {
        const char* name;
        std::string url;
        std::string path;
    } cases[] = {
        {"plain", "https://workspace.vantu.example/studio", "/studio"},
        {"one trailing slash dropped", "https://workspace.vantu.example/studio/", "/studio"},
        {"only one trailing slash dropped", "https://workspace.vantu.example/studio//", "/studio/"},
        {"bare root", "https://workspace.vantu.example/", "/"},
        {"no path", "https://workspace.vantu.example", ""},
        {"no path before a query", "https://workspace.vantu.example?x=/studio", ""},
        {"no path before a fragment", "https://workspace.vantu.example#/studio", ""},
        {"query and fragment", "https://workspace.vantu.example/studio?p=1#top", "/studio"},
        {"fragment holding a query mark", "https://h/studio#a?b", "/studio"},
        {"escapes decoded", "https://h/st%75dio", "/studio"},
        {"escapes in either case", "https://h/%7e%7E", "/~~"},
        {"escaped slash decoded", "https://h/a%2Fb", "/a/b"},
        {"escaped trailing slash dropped", "https://h/studio%2F", "/studio"},
        {"stray percent kept", "https://h/100%", "/100%"},
        {"percent before one digit kept", "https://h/a%4", "/a%4"},
        {"percent before non-hex kept", "https://h/a%zz", "/a%zz"},
        {"escaped percent decoded once", "https://h/a%2541", "/a%41"},
        {"raw bytes a URI refuses", "https://h/a|b^c\xC3\xA9", "/a|b^c\xC3\xA9"},
        {"bad port does not hide the path", "https://h:port/studio", "/studio"},
        {"raw bar in the query does not hide it", "https://h/studio?a=|", "/studio"},
        {"unclosed IPv6 literal does not hide it", "https://[::1/studio", "/studio"},
        {"user information", "https://user:pw@h/studio", "/studio"},
        {"no authority", "mailto:team@vantu.example", "team@vantu.example"},
        {"relative reference", "/studio?x", "/studio"},
        {"relative path", "studio/", "studio"},
        {"network-path reference", "//h/studio", "/studio"},
        {"no scheme before a colon", "1a:/studio", "1a:/studio"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlPath::decoded(c.url), c.path) << c.name;
}

}  // namespace
}  // namespace vantu::common
