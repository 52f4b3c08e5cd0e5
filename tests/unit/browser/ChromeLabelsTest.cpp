/*
 * Checks the text that names browser tabs and their close buttons. The parameterised cases feed
 * page titles straight to the label functions, then the fixture test shows pages in an open
 * browser and reads the same names back from its chrome.
 */
#include <gtest/gtest.h>

#include <string>

#include "BrowserFixture.h"
#include "browser/ChromeLabels.h"

namespace vantu::browser::test {
namespace {

struct NameCase {
    const char* title;
    const char* tab;
};

class TabNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TabNameTest, SaysTheTitleOnOneLineOrNewTab) {
    const auto& c = GetParam();
    EXPECT_EQ(ChromeLabels::tabName(c.title), c.tab);
    EXPECT_EQ(ChromeLabels::closeTabName(c.title), std::string("Close tab \u201C") + c.tab + "\u201D");
}

// Runs of spaces, tabs and line breaks collapse to one space and the ends are trimmed, so a title
// of whitespace alone counts as empty.
INSTANTIATE_TEST_SUITE_P(Titles, TabNameTest,
                         ::testing::Values(NameCase{"Creative references", "Creative references"},
                                           NameCase{"", "New tab"}, NameCase{" \t\n ", "New tab"},
                                           NameCase{"  Studio\n\n  · Vantu\r\n", "Studio · Vantu"},
                                           NameCase{"Café — Müller", "Café — Müller"}));

// "é" takes two bytes in UTF-8, so the limit of 120 counts characters, not bytes. Exactly 120
// characters pass unchanged, with no ellipsis.
TEST(ChromeLabels, ALongTitleEndsWithAnEllipsisWithoutSplittingACharacter) {
    std::string title;
    for (int i = 0; i < 200; ++i) title += "é";
    const std::string name = ChromeLabels::tabName(title);
    std::string expected;
    for (int i = 0; i < 120; ++i) expected += "é";
    EXPECT_EQ(name, expected + "…");
    EXPECT_EQ(ChromeLabels::tabName(std::string(120, 'a')), std::string(120, 'a'));
}

TEST_F(BrowserTest, EveryTabAndItsCloseButtonAreNamedAfterThePage) {
    open();
    openTabs(2);
    show(pageAt(0), "https://a.example/", "");
    show(pageAt(1), "https://b.example/", "Second");
    ASSERT_EQ(chrome->tabs.size(), 2u);
    EXPECT_EQ(chrome->tabs[0].name, "New tab");
    EXPECT_EQ(chrome->tabs[0].closeName, "Close tab \u201CNew tab\u201D");
    EXPECT_EQ(chrome->tabs[1].name, "Second");
    EXPECT_EQ(chrome->tabs[1].closeName, "Close tab \u201CSecond\u201D");
    EXPECT_TRUE(chrome->tabs[1].selected);
}

}  // namespace
}  // namespace vantu::browser::test
