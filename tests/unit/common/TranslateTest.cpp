/*
 * Checks placeholder filling and the English fallback of the translation functions.
 */
#include "common/Translate.h"

#include <gtest/gtest.h>

namespace vantu::text {

// Only a number with a matching argument is replaced: with two arguments, {2} stays as written.
TEST(Translate, FillPlacesArgumentsByNumberAndLeavesOtherBracesAsWritten) {
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"{0} of {1}", "3 of 7"},
        {"{1} before {0}", "7 before 3"},
        {"{0}{0}", "33"},
        {"{2} has no argument", "{2} has no argument"},
        {"{} and {x} and {", "{} and {x} and {"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fill(c.pattern, {"3", "7"}), c.expected) << c.pattern;
}

// trn picks the form by count but leaves {0} in place, so the number still has to be filled in
// afterwards.
TEST(Translate, WithoutACatalogueTheEnglishIsTheText) {
    EXPECT_EQ(tr("Keep editing"), "Keep editing");
    EXPECT_EQ(trn("{0} window", "{0} windows", 1), "{0} window");
    EXPECT_EQ(trn("{0} window", "{0} windows", 2), "{0} windows");
}

}  // namespace vantu::text
