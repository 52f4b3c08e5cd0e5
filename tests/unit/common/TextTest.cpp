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

}  // namespace
}  // namespace vantu::common
