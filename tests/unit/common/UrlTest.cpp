/*
 * Checks the small URL helpers that find the end of a scheme, recognise a percent escape and write
 * bytes as escapes.
 */
#include "common/Url.h"

#include <gtest/gtest.h>

#include <string>

namespace vantu::common {
namespace {

// The result is the offset just past the colon, so "https:" gives 6. Zero can stand for no scheme
// because the shortest one, "x:", already gives 2.
TEST(Url, AfterSchemeFindsTheSchemeByItsCharactersAlone) {
    struct Case {
        std::string text;
        std::size_t after;
    } cases[] = {
        {"https://h/a", 6},
        {"HTTPS://h", 6},
        {"mailto:team@vantu.example", 7},
        {"a+b-c.d9:rest", 9},
        {"x:", 2},
        {"https://h:port/a|b", 6},  // the rest need not be a valid URI
        {"", 0},
        {":x", 0},
        {"1a:/studio", 0},  // a scheme starts with a letter
        {"a_b:x", 0},
        {"studio/", 0},
        {"/studio:x", 0},
        {"//h/studio", 0},
        {"https", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Url::afterScheme(c.text), c.after) << c.text;
}

// The position may be the last character or, for empty text, the end itself. In "%7E%" the percent
// at 3 has no digits after it, so the answer is false.
TEST(Url, StartsEscapeWantsTwoHexadecimalDigitsAfterThePercent) {
    struct Case {
        std::string text;
        std::size_t at;
        bool escape;
    } cases[] = {
        {"%41", 0, true},  {"a%7e", 1, true}, {"%7E%", 0, true}, {"%7E%", 3, false}, {"%4", 0, false},
        {"%zz", 0, false}, {"%4g", 0, false}, {"x41", 0, false}, {"%", 0, false},    {"", 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Url::startsEscape(c.text, c.at), c.escape) << c.text << " " << c.at;
}

// Even plain letters are escaped, as "a" gives "%61", and a null byte is encoded rather than
// ending the text.
TEST(Url, PercentEncodedEscapesEveryByteInUpperCase) {
    struct Case {
        std::string bytes;
        std::string encoded;
    } cases[] = {
        {"", ""}, {"a", "%61"}, {" %", "%20%25"}, {std::string("\0\n", 2), "%00%0A"}, {"\xC3\xA9\xFF", "%C3%A9%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(Url::percentEncoded(c.bytes), c.encoded) << c.encoded;
}

}  // namespace
}  // namespace vantu::common
