#include <deque>
#include <string>

#include "BrowserFixture.h"
#include "browser/BrowserController.h"

namespace vantu::browser::test {
namespace {

using nlohmann::json;

const common::Error signedOut{common::ErrorKind::workspaceRequest, 401,
                              "Sign in to Vantu to save bookmarks and references."};

class BookmarksTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        makeController(backend);
        open();
        chrome->editing = false;
    }
    void expectList() {
        ASSERT_FALSE(api.calls.empty());
        EXPECT_EQ(api.next().path, "api/v1/desktop/bookmarks");
        EXPECT_EQ(api.next().method, "GET");
        EXPECT_FALSE(api.next().body.has_value());
        EXPECT_EQ(api.next().content, workspace::Content{"application/json"});
    }

    // Loads `entries` as the account's list, as showing the panel does.
    void haveBookmarks(const json& entries) {
        controller->refreshAccountBookmarks();
        loop.runPending();
        api.list(entries);
    }

    fakes::FakeBackend& api = *backend;
};

// A menu's titles in order: a heading marked "# ", a separator as "---".
std::vector<std::string> titlesOf(const platform::Menu& menu) {
    std::vector<std::string> titles;
    for (const auto& item : menu) titles.push_back(item.separator ? "---" : (item.heading ? "# " : "") + item.title);
    return titles;
}

const std::string allBookmarks = "All bookmarks\u2026";
const std::string removeThisPage = "Remove this page\u2019s bookmark";

TEST_F(BookmarksTest, ShowingThePanelEmptiesTheListAtOnceThenLoadsItInTheBackground) {
    show(selectedPage(), "https://example.com/", "Example");
    haveBookmarks(json::array({{{"url", "https://example.com/"}, {"id", "b1"}}}));
    ASSERT_TRUE(chrome->bookmarked);
    const int sent = api.sent;
    controller->refreshAccountBookmarks();
    EXPECT_TRUE(controller->bookmarks().empty());
    EXPECT_FALSE(chrome->bookmarked);
    EXPECT_EQ(api.sent, sent);

    loop.runPending();
    expectList();
    api.list(json::array({{{"url", "https://example.com/"}, {"id", "b1"}, {"extra", 1}}}));
    EXPECT_TRUE(chrome->bookmarked);
    EXPECT_EQ(controller->bookmarks().size(), 1u);
}

TEST_F(BookmarksTest, ShowingThePanelSignedOutSaysSoAndLeavesTheListEmpty) {
    controller->refreshAccountBookmarks();
    loop.runPending();
    api.answer(signedOut);
    EXPECT_TRUE(controller->bookmarks().empty());
    EXPECT_EQ(chrome->statusText, signedOut.description);
}

TEST_F(BookmarksTest, AListAnswerThatIsNotAnArrayOfObjectsIsNoList) {
    for (const json& answer : {json::object(), json{{"bookmarks", "x"}}, json{{"bookmarks", json::object()}},
                               json{{"bookmarks", json::array({json{{"url", "https://a.example/"}}, 3})}}}) {
        haveBookmarks(json::array({{{"url", "https://kept.example/"}}}));
        ASSERT_FALSE(controller->bookmarks().empty());
        controller->showBookmarks();
        api.answer(answer);
        EXPECT_TRUE(controller->bookmarks().empty()) << answer.dump();
    }
}

TEST_F(BookmarksTest, WithoutTheBackendNothingIsAskedAndTheMenuShowsTheEmptyList) {
    makeController(nullptr);
    open();
    chrome->editing = false;
    show(selectedPage(), "https://example.com/", "Example");
    controller->refreshAccountBookmarks();
    loop.runPending();
    controller->toggleBookmark();
    controller->showBookmarks();
    EXPECT_EQ(api.sent, 0);
    EXPECT_EQ(titlesOf(chrome->lastMenu), (std::vector<std::string>{"# Bookmarks", "No saved bookmarks"}));
    EXPECT_FALSE(chrome->lastMenu[1].action);
}

TEST_F(BookmarksTest, ToggleRemovesAMatchByItsIdAfterReloadingThenAddsAgain) {
    show(selectedPage(), "https://example.com/a", "A page");
    const json listed = json::array({{{"url", "https://example.com/a"}, {"id", "b7"}, {"title", "A page"}}});

    controller->toggleBookmark();
    expectList();
    api.list(listed);
    ASSERT_EQ(api.calls.size(), 1u);
    EXPECT_EQ(api.next().method, "DELETE");
    EXPECT_EQ(api.next().content, workspace::Content{"application/json"});
    EXPECT_EQ(api.nextBody(), (json{{"id", "b7"}}));
    api.answer(json::object());
    EXPECT_EQ(chrome->statusText, "Bookmark removed.");
    expectList();
    api.list(json::array());
    EXPECT_FALSE(chrome->bookmarked);

    controller->toggleBookmark();
    api.list(json::array());
    EXPECT_EQ(api.next().method, "POST");
    EXPECT_EQ(api.nextBody(), (json{{"url", "https://example.com/a"}, {"title", "A page"}}));
    api.answer(json::object());
    EXPECT_EQ(chrome->statusText, "Bookmark saved to your account.");
    expectList();
    api.list(listed);
    EXPECT_TRUE(chrome->bookmarked);
}

TEST_F(BookmarksTest, AMatchWithoutATextIdLeadsToAnAdd) {
    show(selectedPage(), "https://example.com/", "Example");
    controller->toggleBookmark();
    api.list(json::array(
        {{{"url", "https://example.com/"}, {"id", 7}}, {{"url", "https://example.com/"}, {"id", "later"}}}));
    EXPECT_EQ(api.next().method, "POST");
}

TEST_F(BookmarksTest, TheTitleIsThePagesThenTheHostThenWebsite) {
    struct Case {
        std::string url, title, sent;
    };
    for (const Case& c :
         {Case{"https://example.com/x", "Moodboard", "Moodboard"}, Case{"https://example.com/x", "", "example.com"},
          Case{"https://[::1]:8443/x", "", "[::1]"}}) {
        show(selectedPage(), c.url, c.title);
        controller->toggleBookmark();
        api.list(json::array());
        EXPECT_EQ(api.nextBody()["title"], c.sent) << c.url;
        api.answer(signedOut);
    }
}

TEST_F(BookmarksTest, TheTitleIsThatOfThePageBookmarkedEvenWhenAnotherTabIsSelectedMeanwhile) {
    show(selectedPage(), "https://example.com/first", "First");
    controller->toggleBookmark();
    controller->newTab();
    show(selectedPage(), "https://example.com/second", "Second");
    api.list(json::array());
    EXPECT_EQ(api.nextBody(), (json{{"url", "https://example.com/first"}, {"title", "First"}}));
}

TEST_F(BookmarksTest, AFailedListStillLeadsToAnAddAndAFailedChangeDoesNotReload) {
    show(selectedPage(), "https://example.com/", "Example");
    controller->toggleBookmark();
    api.answer(common::URLError::notConnected());
    EXPECT_EQ(chrome->statusText, common::URLError::notConnected().description);
    EXPECT_EQ(api.next().method, "POST");
    api.answer(common::Error{common::ErrorKind::workspaceRequest, 409, "Too many bookmarks."});
    EXPECT_EQ(chrome->statusText, "Too many bookmarks.");
    EXPECT_TRUE(api.calls.empty());
}

TEST_F(BookmarksTest, RefusedPagesAreNeverBookmarked) {
    for (const std::string url : {"about:blank", "ftp://files.example/x", "file:///etc/passwd"}) {
        show(selectedPage(), url, "T");
        controller->toggleBookmark();
    }
    EXPECT_EQ(api.sent, 0);
    EXPECT_FALSE(chrome->bookmarkEnabled);
}

TEST_F(BookmarksTest, TheMenuListsEntriesInOrderAndOpensOnlyAllowedAddresses) {
    show(selectedPage(), "https://example.com/", "Example");
    controller->showBookmarks();
    EXPECT_EQ(chrome->menus, 0);
    api.list(json::array({{{"url", "https://a.example/one"}, {"title", "One"}},
                          {{"url", "https://b.example/two"}, {"title", 5}},
                          {{"url", "ftp://files.example/three"}, {"title", "Three"}},
                          {{"url", 12}, {"title", "Four"}},
                          {{"title", "Five"}}}));
    ASSERT_EQ(chrome->menus, 1);
    EXPECT_EQ(chrome->menuAnchor, platform::MenuAnchor::address);
    const auto& menu = chrome->lastMenu;
    ASSERT_EQ(menu.size(), 8u);
    const char* titles[] = {"One", "Website", "Three", "Four", "Five"};
    const bool openable[] = {true, true, false, false, false};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(menu[i + 1].title, titles[i]);
        EXPECT_EQ(static_cast<bool>(menu[i + 1].action), openable[i]) << titles[i];
    }
    menu[2].action();
    EXPECT_EQ(selectedPage().loads.back().url, "https://b.example/two");
    EXPECT_EQ(selectedPage().loads.back().timeout, std::chrono::seconds(60));
}

// `count` entries titled "Board 1" (the oldest) to "Board <count>", each at its own address.
json boards(int count) {
    json list = json::array();
    for (int n = 1; n <= count; ++n)
        list.push_back(
            {{"url", "https://example.com/board/" + std::to_string(n)}, {"title", "Board " + std::to_string(n)}});
    return list;
}

std::vector<std::string> boardTitles(int first, int last) {
    std::vector<std::string> titles;
    for (int n = first; n <= last; ++n) titles.push_back("Board " + std::to_string(n));
    return titles;
}

TEST_F(BookmarksTest, TheMenuShowsTheNewestFiftyThenAWayToAllOfThem) {
    struct Case {
        int count;
        std::vector<std::string> titles;
    };
    auto withAll = [](std::vector<std::string> titles) {
        titles.insert(titles.begin(), "# Bookmarks");
        titles.insert(titles.end(), {"---", allBookmarks});
        return titles;
    };
    for (const Case& c : {Case{50, withAll(boardTitles(1, 50))}, Case{51, withAll(boardTitles(2, 51))},
                          Case{40000, withAll(boardTitles(39951, 40000))}}) {
        controller->showBookmarks();
        api.list(boards(c.count));
        EXPECT_EQ(titlesOf(chrome->lastMenu), c.titles) << c.count;
    }
    EXPECT_EQ(chrome->searchLists, 0);
    chrome->lastMenu.back().action();
    ASSERT_EQ(chrome->searchLists, 1);
    EXPECT_EQ(chrome->menuAnchor, platform::MenuAnchor::address);
    EXPECT_EQ(chrome->searchList->name, "Bookmarks");
    EXPECT_EQ(chrome->searchList->placeholder, "Search bookmarks");
}

TEST_F(BookmarksTest, TheSearchFindsTitlesAndAddressesWhateverTheCaseAndShowsTheNewestFiftyMatches) {
    const std::string more = "Only the newest matches are shown. Type more to narrow them down.";
    json list = boards(40000);
    list.push_back({{"url", "https://example.com/strasse"}, {"title", "Straße"}});
    list.push_back({{"url", "ftp://files.example/x"}, {"title", "Files"}});
    haveBookmarks(list);
    controller->showAllBookmarks();
    ASSERT_TRUE(chrome->searchList && chrome->searchList->onSearch);

    auto newest = boardTitles(39953, 40000);
    newest.insert(newest.end(), {"Straße", "Files"});
    auto boardSeven = boardTitles(7950, 7999);
    auto boardThree = boardTitles(39990, 39999);
    boardThree.insert(boardThree.begin(), "Board 3999");
    struct Case {
        std::string query;
        std::vector<std::string> titles;
        std::string note;
    };
    for (const Case& c : {Case{"", newest, more}, Case{"board 12345", {"Board 12345"}, ""},
                          Case{"BOARD 3999", boardThree, ""}, Case{"example.com/board/7", boardSeven, more},
                          Case{"STRASSE", {"Straße"}, ""}, Case{"nowhere", {}, "No bookmark matches."}}) {
        const auto results = chrome->searchList->onSearch(c.query);
        EXPECT_EQ(titlesOf(results.entries), c.titles) << c.query;
        EXPECT_EQ(results.note, c.note) << c.query;
    }

    // The list stays what it was when it opened, and opens only what the browser allows.
    controller->refreshAccountBookmarks();
    ASSERT_TRUE(controller->bookmarks().empty());
    const auto found = chrome->searchList->onSearch("iles");
    ASSERT_EQ(found.entries.size(), 1u);
    EXPECT_FALSE(found.entries[0].action);
    chrome->searchList->onSearch("board 12345").entries[0].action();
    EXPECT_EQ(selectedPage().loads.back().url, "https://example.com/board/12345");

    auto search = chrome->searchList->onSearch;
    controller.reset();
    EXPECT_TRUE(search("board").entries.empty());
}

TEST_F(BookmarksTest, OpeningRefusesAnythingButAnAllowedText) {
    const auto before = selectedPage().loads.size();
    for (const json& url :
         {json("ftp://files.example/x"), json("javascript:alert(1)"), json(3), json(nullptr), json("not a url")})
        controller->openBookmark(url);
    EXPECT_EQ(selectedPage().loads.size(), before);
    controller->openBookmark(json("https://example.com/ok"));
    EXPECT_EQ(selectedPage().loads.size(), before + 1);
}

TEST_F(BookmarksTest, OnlyTheLatestMenuRequestPopsUp) {
    controller->showBookmarks();
    controller->showBookmarks();
    api.list(json::array());
    EXPECT_EQ(chrome->menus, 0);
    api.list(json::array());
    EXPECT_EQ(chrome->menus, 1);
    EXPECT_EQ(titlesOf(chrome->lastMenu), (std::vector<std::string>{"# Bookmarks", "No saved bookmarks"}));
}

TEST_F(BookmarksTest, TheMenuHasATitleAndOffersToRemoveTheSelectedPageWhenItCanBeRemoved) {
    const std::string here = "https://example.com/here";
    const json one = {{"url", "https://example.com/one"}, {"title", "One"}, {"id", "b1"}};
    struct Case {
        const char* name;
        json list;
        std::vector<std::string> titles;
    };
    for (const Case& c : {
             Case{"empty", json::array(), {"# Bookmarks", "No saved bookmarks"}},
             Case{"another page", json::array({one}), {"# Bookmarks", "One", "---", allBookmarks}},
             Case{"this page",
                  json::array({one, {{"url", here}, {"title", "Here"}, {"id", "b2"}}}),
                  {"# Bookmarks", "One", "Here", "---", removeThisPage, allBookmarks}},
             Case{"this page without a text id",
                  json::array({{{"url", here}, {"title", "Here"}, {"id", 2}}}),
                  {"# Bookmarks", "Here", "---", allBookmarks}},
         }) {
        show(selectedPage(), here, "Here");
        controller->showBookmarks();
        api.list(c.list);
        EXPECT_EQ(titlesOf(chrome->lastMenu), c.titles) << c.name;
        EXPECT_FALSE(chrome->lastMenu[0].action) << c.name;
    }

    // Removing this page's bookmark from the menu sends its id, then reloads the list.
    show(selectedPage(), here, "Here");
    controller->showBookmarks();
    api.list(json::array({{{"url", here}, {"title", "Here"}, {"id", "b2"}}}));
    ASSERT_EQ(titlesOf(chrome->lastMenu)[3], removeThisPage);
    chrome->lastMenu[3].action();
    EXPECT_EQ(api.next().method, "DELETE");
    EXPECT_EQ(api.nextBody(), (json{{"id", "b2"}}));
    api.answer(json{{"deleted", {{"id", "b2"}}}});
    EXPECT_EQ(chrome->statusText, "Bookmark removed.");
    expectList();
    api.list(json::array());
    EXPECT_FALSE(chrome->bookmarked);
}

TEST_F(BookmarksTest, TheSearchListRemovesAnEntryAndShowsWhatRemains) {
    haveBookmarks(json::array({{{"url", "https://example.com/one"}, {"title", "One"}, {"id", "b1"}},
                               {{"url", "ftp://files.example/x"}, {"title", "Files"}, {"id", "b2"}},
                               {{"url", "https://example.com/three"}, {"title", "Three"}, {"id", 3}}}));
    controller->showAllBookmarks();
    ASSERT_TRUE(chrome->searchList && chrome->searchList->onSearch);
    auto results = chrome->searchList->onSearch("");
    ASSERT_EQ(results.entries.size(), 3u);
    struct Row {
        std::string removeName;
        bool removable;
    };
    // An entry the browser would not open can still be removed; one without a text id cannot.
    const Row rows[] = {{"Remove \u201cOne\u201d", true}, {"Remove \u201cFiles\u201d", true}, {"", false}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<bool>(results.entries[i].onRemove), rows[i].removable) << i;
        EXPECT_EQ(results.entries[i].removeName, rows[i].removeName) << i;
    }

    // A failed removal says why and leaves the list as it was.
    results.entries[0].onRemove();
    EXPECT_EQ(api.nextBody(), (json{{"id", "b1"}}));
    api.answer(signedOut);
    EXPECT_EQ(chrome->statusText, signedOut.description);
    EXPECT_TRUE(api.calls.empty());
    EXPECT_EQ(chrome->searchRefreshes, 0);

    results.entries[0].onRemove();
    EXPECT_EQ(api.next().method, "DELETE");
    api.answer(json::object());
    EXPECT_EQ(chrome->searchRefreshes, 0);
    expectList();
    api.list(json::array({{{"url", "ftp://files.example/x"}, {"title", "Files"}, {"id", "b2"}}}));
    EXPECT_EQ(chrome->statusText, "Bookmark removed.");
    EXPECT_EQ(chrome->searchRefreshes, 1);
    EXPECT_EQ(titlesOf(chrome->searchList->onSearch("").entries), (std::vector<std::string>{"Files"}));

    // Once the controller is gone a removal asks nothing.
    auto remove = chrome->searchList->onSearch("").entries[0].onRemove;
    controller.reset();
    remove();
    EXPECT_TRUE(api.calls.empty());
}

TEST_F(BookmarksTest, AnswersArrivingAfterTheControllerIsGoneDoNothing) {
    show(selectedPage(), "https://example.com/", "Example");
    controller->toggleBookmark();
    controller.reset();
    api.list(json::array());
    EXPECT_TRUE(api.calls.empty());
}

}  // namespace
}  // namespace vantu::browser::test
