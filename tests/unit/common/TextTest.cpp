#include "common/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace vantu::common {
namespace {

TEST(Text, AsciiLowercaseTouchesOnlyCapitalLetters) {
    struct Case {
        std::string text;
        std::string lowered;
    } cases[] = {
        {"", ""},
        {"HTTPS", "https"},
        {"WorkSpace.Vantu.EXAMPLE", "workspace.vantu.example"},
        {"already lower 09-_.", "already lower 09-_."},
        {"@[`{", "@[`{"},  // the neighbours of A-Z and a-z
        {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // UTF-8 bytes pass through
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::asciiLowercase(c.text), c.lowered) << c.text;
}

TEST(Text, OneLineJoinsWhiteSpaceAndEndsLongTextWithAnEllipsis) {
    struct Case {
        std::string text;
        std::size_t longest;
        std::string line;
    } cases[] = {
        {"", 5, ""},
        {" \t\r\n ", 5, ""},
        {"  Name?\n\n  Yours  ", 20, "Name? Yours"},
        {"abcde", 5, "abcde"},
        {"abcdef", 5, "abcde\u2026"},
        {"abcd ef", 5, "abcd\u2026"},  // no space before the ellipsis
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\u2026"},  // whole characters only
    };
    for (const auto& c : cases) EXPECT_EQ(Text::oneLine(c.text, c.longest), c.line) << c.text;
}

}  // namespace
}  // namespace vantu::common
