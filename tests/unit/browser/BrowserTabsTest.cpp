/*
 * Checks how the controller handles tabs, addresses, history and failed loads, using the fixture's
 * fakes as both the user and the engine. A typical test opens the view, calls the controller or
 * plays a page event, runs the loop where the effect is deferred, and compares the recorded loads
 * with what the chrome shows. The landing page needs special care throughout, since it is loaded
 * as HTML and is not an entry the engine can be asked to return to. The last two tests need no
 * controller and check the port rule and the landing page's markup directly.
 */
#include "BrowserFixture.h"
#include "browser/BrowserDelegatePolicy.h"
#include "browser/InspirationPage.h"

namespace vantu::browser::test {
namespace {

using platform::NavigationAction;
using platform::NavigationType;

// Fills in the three fields these tests vary and leaves the others at their defaults.
NavigationAction linkTo(std::string url, NavigationType type, bool gesture) {
    NavigationAction result;
    result.url = std::move(url);
    result.type = type;
    result.userGesture = gesture;
    return result;
}

TEST_F(BrowserTest, NoPageExistsUntilTheViewLoadsAndThenOneLandingTab) {
    // None of these three calls may load the view as a side effect, and none may fail for want of
    // a page.
    controller->suspendPages();
    controller->reloadPage();
    controller->zoom(0.1);
    EXPECT_TRUE(profile.pages.empty());

    // Unlike the calls above, resuming does load the view, which creates the landing tab.
    controller->resumeSelectedPage();
    ASSERT_EQ(profile.pages.size(), 1u);
    EXPECT_EQ(controller->selectedIndex(), 0);
    ASSERT_EQ(pageAt(0).htmlLoads.size(), 1u);
    EXPECT_EQ(pageAt(0).htmlLoads[0], inspirationHTML());
    EXPECT_FALSE(pageAt(0).currentURL.has_value());
    EXPECT_EQ(chrome->shown, controller->page());
    ASSERT_EQ(chrome->tabs.size(), 1u);
    EXPECT_EQ(chrome->tabs[0].title, "New tab");
    EXPECT_TRUE(chrome->tabs[0].selected);

    // Loading again must keep the existing tab and not add a second landing page.
    controller->loadView();
    EXPECT_EQ(profile.pages.size(), 1u);
}

// One closing scenario: `tabs` tabs are open, `selected` is the current one and `close` is the
// index asked for. With 4 tabs, tab 2 selected and tab 0 closed, `selectedPageBefore` is 2: the
// same page stays selected though its index drops to 1.
struct CloseCase {
    const char* name;
    int tabs;
    int selected;
    int close;
    // Index (among the tabs before closing) of the page selected afterwards.
    int selectedPageBefore;
};

// Uses WithParamInterface because BrowserTest already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class CloseRules : public BrowserTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRules, KeepOrMoveTheSelection) {
    const auto& c = GetParam();
    open();
    openTabs(c.tabs);
    // Must follow openTabs(), since each new tab takes the selection.
    controller->selectTab(c.selected);
    // Raw pointers are enough: the fake profile also owns the pages, so the closed one can still
    // be read below.
    std::vector<platform::WebView*> before;
    for (auto& tab : controller->tabs()) before.push_back(tab.page.get());
    controller->closeTabButton(c.close);
    if (c.close < 0 || c.close >= c.tabs) {
        EXPECT_EQ(controller->tabs().size(), static_cast<std::size_t>(c.tabs));
    } else {
        EXPECT_EQ(controller->tabs().size(), static_cast<std::size_t>(c.tabs - 1));
        // Closing a tab also stops its page, once. The index is known to be in range in this
        // branch.
        EXPECT_EQ(static_cast<fakes::FakeWebView*>(before[static_cast<std::size_t>(c.close)])->stops, 1);
    }
    EXPECT_EQ(controller->page(), before[static_cast<std::size_t>(c.selectedPageBefore)]);
    EXPECT_EQ(chrome->shown, controller->page());
    EXPECT_EQ(chrome->tabs.size(), controller->tabs().size());
}

// When the selected tab closes, the selection keeps its index and moves down only past the end:
// closing 1 of 4 leaves index 1, formerly page 2, while closing 3 of 4 leaves index 2, formerly
// page 2 as well. Index 3 of 3 tabs is one past the end. The names become part of the test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tabs, CloseRules,
                         ::testing::Values(CloseCase{"LeftOfSelectedKeepsThePage", 4, 2, 0, 2},
                                           CloseCase{"RightOfSelectedKeepsThePage", 4, 1, 3, 1},
                                           CloseCase{"SelectedLastSelectsTheNewLast", 4, 3, 3, 2},
                                           CloseCase{"SelectedFirstSelectsTheNewFirst", 4, 0, 0, 1},
                                           CloseCase{"SelectedMiddleSelectsItsRightNeighbour", 4, 1, 1, 2},
                                           CloseCase{"StaleIndexDoesNothing", 3, 1, 3, 1},
                                           CloseCase{"NegativeIndexDoesNothing", 3, 2, -1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserTest, ClosingTheOnlyTabLeavesOneSelectedLandingTab) {
    open();
    auto* first = controller->page();
    controller->closeCurrentTab();
    ASSERT_EQ(controller->tabs().size(), 1u);
    // Comparing pointers is sound because the profile keeps the closed page alive, so the new page
    // cannot reuse its memory.
    EXPECT_NE(controller->page(), first);
    EXPECT_EQ(controller->selectedIndex(), 0);
    EXPECT_EQ(selectedPage().htmlLoads.size(), 1u);
    EXPECT_EQ(chrome->shown, controller->page());
}

TEST_F(BrowserTest, ClosingLeavesTheStatusAndTheMediaSuspensionAlone) {
    open();
    openTabs(3);
    controller->selectTab(0);  // suspends tabs 1 and 2
    chrome->statusText = "Loading…";
    controller->closeTabButton(0);
    EXPECT_EQ(chrome->statusText, "Loading…");
    // The selection falls to the former tab 1, which selectTab(0) suspended. Closing a tab does
    // not resume the page it uncovers.
    EXPECT_TRUE(selectedPage().mediaSuspended);
}

// The three ways a tab is asked for, each at the limit.
TEST_F(BrowserTest, TwelveTabsRefuseANewTabButStillFocusTheAddress) {
    open();
    openTabs(12);
    ASSERT_EQ(controller->tabs().size(), 12u);
    auto* selectedBefore = controller->page();
    // Taken after openTabs(), which has already moved the focus several times, so that only the
    // refused request is measured.
    const int focuses = chrome->addressFocuses;
    controller->newTab();
    EXPECT_EQ(controller->tabs().size(), 12u);
    // Counts pages created, not tabs, and so would also catch a page made and then thrown away.
    EXPECT_EQ(profile.pages.size(), 12u);
    EXPECT_EQ(controller->page(), selectedBefore);
    EXPECT_EQ(chrome->statusText, BrowserController::tabLimitText);
    EXPECT_EQ(chrome->addressFocuses, focuses + 1);
}

TEST_F(BrowserTest, TwelveTabsRefuseAReviewedAddress) {
    open();
    openTabs(12);
    EXPECT_FALSE(controller->openReviewedAddress("https://outside.vantu-test.example/"));
    EXPECT_EQ(controller->tabs().size(), 12u);
    EXPECT_EQ(chrome->statusText, BrowserController::tabLimitText);
}

TEST_F(BrowserTest, TwelveTabsRefuseANewWindow) {
    open();
    openTabs(12);
    auto& opener = selectedPage();
    NavigationAction request = linkTo("https://outside.vantu-test.example/popup", NavigationType::linkActivated, true);
    // A null answer tells the page that no window was opened.
    EXPECT_EQ(opener.createWebView(request), nullptr);
    EXPECT_EQ(controller->tabs().size(), 12u);
    EXPECT_EQ(chrome->statusText, BrowserController::tabLimitText);
}

TEST_F(BrowserTest, ANewWindowBecomesASelectedTabRelatedToItsOpener) {
    open();
    auto& opener = selectedPage();
    NavigationAction request = linkTo("https://outside.vantu-test.example/popup", NavigationType::linkActivated, true);
    auto created = opener.createWebView(request);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(controller->tabs().size(), 2u);
    EXPECT_EQ(controller->page(), created.get());
    // The profile must be given the opener, so that the engine can tie the new page to the one
    // that asked for it.
    EXPECT_EQ(profile.relatedTo.back(), &opener);
    // The engine loads the requested address itself.
    EXPECT_TRUE(profile.pages.back()->loads.empty());
    EXPECT_TRUE(profile.pages.back()->htmlLoads.empty());
}

TEST_F(BrowserTest, NewWindowsForRefusedAddressesOpenNothing) {
    open();
    auto& opener = selectedPage();
    // The refused cases are an empty address, a scheme outside the web, an address carrying a user
    // name and password, and a script. Each is a user's click, so a gesture does not lift the
    // refusal.
    for (const char* url : {"", "ftp://files.example/", "https://user:pw@outside.example/", "javascript:alert(1)"}) {
        NavigationAction request = linkTo(url, NavigationType::linkActivated, true);
        EXPECT_EQ(opener.createWebView(request), nullptr) << url;
    }
    // A blank window is allowed, as pages commonly open one and fill it themselves.
    NavigationAction blank = linkTo("about:blank", NavigationType::other, true);
    EXPECT_NE(opener.createWebView(blank), nullptr);
    // The landing tab plus the blank window: the four refusals left no tab behind.
    EXPECT_EQ(controller->tabs().size(), 2u);
}

TEST_F(BrowserTest, APageClosingItselfClosesItsTabOnALaterTurn) {
    open();
    openTabs(2);
    auto& second = selectedPage();
    // The close only queues work on the loop, so the tab is still there while the page's own event
    // is being handled.
    second.closeRequested();
    EXPECT_EQ(controller->tabs().size(), 2u);
    loop.runPending();
    ASSERT_EQ(controller->tabs().size(), 1u);
    EXPECT_EQ(controller->page(), &pageAt(0));

    // The last tab closing itself is replaced by a landing tab.
    auto* last = controller->page();
    static_cast<fakes::FakeWebView*>(last)->closeRequested();
    loop.runPending();
    ASSERT_EQ(controller->tabs().size(), 1u);
    EXPECT_NE(controller->page(), last);
    EXPECT_EQ(selectedPage().htmlLoads.size(), 1u);
}

TEST_F(BrowserTest, AReviewedAddressOpensInANewTabWithItsStatus) {
    // A refused address is turned away before the view loads, so not even the landing page is
    // created.
    EXPECT_FALSE(controller->openReviewedAddress("ftp://files.example/"));
    EXPECT_TRUE(profile.pages.empty());
    EXPECT_TRUE(controller->openReviewedAddress("https://outside.vantu-test.example/a"));
    // The first use loads the view, whose landing tab comes first.
    ASSERT_EQ(controller->tabs().size(), 2u);
    EXPECT_EQ(controller->selectedIndex(), 1);
    ASSERT_EQ(selectedPage().loads.size(), 1u);
    EXPECT_EQ(selectedPage().loads[0].url, "https://outside.vantu-test.example/a");
    EXPECT_EQ(selectedPage().loads[0].cachePolicy, platform::CachePolicy::protocolDefault);
    EXPECT_EQ(selectedPage().loads[0].timeout, std::chrono::seconds(60));
    EXPECT_EQ(chrome->statusText, BrowserController::reviewedText);
}

TEST_F(BrowserTest, SelectingATabClearsTheStatusAndSuspendsEveryOtherTab) {
    open();
    openTabs(3);
    // Opening tabs leaves earlier pages playing.
    EXPECT_FALSE(pageAt(0).mediaSuspended);
    EXPECT_FALSE(pageAt(1).mediaSuspended);
    chrome->statusText = "Loading…";
    controller->selectTab(1);
    EXPECT_EQ(chrome->statusText, "");
    EXPECT_TRUE(pageAt(0).mediaSuspended);
    EXPECT_FALSE(pageAt(1).mediaSuspended);
    EXPECT_TRUE(pageAt(2).mediaSuspended);
    EXPECT_TRUE(chrome->tabs[1].selected);
    EXPECT_FALSE(chrome->tabs[2].selected);

    // Suspends the selected page too; resumeSelectedPage() then lifts only that one and leaves the
    // background tabs silent.
    controller->suspendPages();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(pageAt(i).mediaSuspended);
    controller->resumeSelectedPage();
    EXPECT_FALSE(pageAt(1).mediaSuspended);
    EXPECT_TRUE(pageAt(0).mediaSuspended);
}

TEST_F(BrowserTest, TheTabsMenuSelectsWithoutTouchingStatusOrMedia) {
    open();
    openTabs(2);
    show(pageAt(0), "https://a.example/", "");
    show(pageAt(1), "https://b.example/", "Second");
    // The menu is built from the tabs as they stand at this call, with the selected one checked.
    controller->showTabs();
    EXPECT_EQ(chrome->menuAnchor, platform::MenuAnchor::allTabs);
    ASSERT_EQ(chrome->lastMenu.size(), 2u);
    // An empty title lists as empty, while its tab button reads "New tab".
    EXPECT_EQ(chrome->lastMenu[0].title, "");
    EXPECT_EQ(chrome->tabs[0].title, "New tab");
    EXPECT_EQ(chrome->lastMenu[1].title, "Second");
    EXPECT_TRUE(chrome->lastMenu[1].checked);
    EXPECT_FALSE(chrome->lastMenu[0].checked);

    chrome->statusText = "Loading…";
    // Plays the user's choice. Unlike selectTab(), this path switches the page but leaves the
    // status text alone, and the tab left behind keeps playing.
    chrome->lastMenu[0].action();
    EXPECT_EQ(controller->selectedIndex(), 0);
    EXPECT_EQ(chrome->statusText, "Loading…");
    EXPECT_FALSE(pageAt(1).mediaSuspended);
    EXPECT_EQ(chrome->shown, &pageAt(0));
}

TEST_F(BrowserTest, TitlesAndAddressesReachTheChromeOnALaterTurn) {
    open();
    // This reference stays valid after the controller is destroyed below, because the profile
    // still owns the page.
    auto& page = selectedPage();
    page.currentTitle = "Creative references";
    page.titleChanged();
    // The event alone changes nothing in the chrome; the update waits for the loop.
    EXPECT_EQ(chrome->tabs[0].title, "New tab");
    loop.runPending();
    EXPECT_EQ(chrome->tabs[0].title, "Creative references");

    // The page can still send events after this, and neither the event nor the queued work may
    // reach the destroyed controller. The chrome is shared with the fixture, so its last title can
    // still be checked.
    controller.reset();
    page.currentTitle = "Later";
    page.titleChanged();
    loop.runPending();  // the controller is gone: nothing happens
    EXPECT_EQ(chrome->tabs[0].title, "Creative references");
}

TEST_F(BrowserTest, NavigateLoadsTheTypedAddressOrKeepsTheTextWithAHint) {
    open();
    // Puts the chrome in editing mode, so the test can see that a refused address leaves the user
    // in the field.
    chrome->focusAddress();
    chrome->address = " ftp://files.example/ ";
    controller->navigate();
    EXPECT_EQ(chrome->statusText, BrowserController::badAddressText);
    EXPECT_EQ(chrome->address, " ftp://files.example/ ");
    EXPECT_TRUE(selectedPage().loads.empty());
    EXPECT_TRUE(chrome->editing);

    // Without a scheme, text that looks like a host gets https. Only an accepted address clears
    // the hint and moves the focus to the page, hence the single page focus below.
    chrome->address = "example.com/path";
    controller->navigate();
    EXPECT_EQ(chrome->statusText, "");
    ASSERT_EQ(selectedPage().loads.size(), 1u);
    EXPECT_EQ(selectedPage().loads[0].url, "https://example.com/path");
    EXPECT_EQ(chrome->pageFocuses, 1);

    // Words with a space are not an address, so they go to the configured search endpoint as its
    // `q` value, with the space written as %20.
    chrome->address = "framing reference";
    controller->navigate();
    ASSERT_EQ(selectedPage().loads.size(), 2u);
    EXPECT_EQ(selectedPage().loads[1].url, "https://search.vantu.example/search?q=framing%20reference");
}

TEST_F(BrowserTest, NewTabAndFocusAddressPutTheFocusInTheAddressField) {
    // Works before the view is loaded: it loads the view first, and the landing tab does not add a
    // focus of its own.
    controller->focusAddress();
    EXPECT_EQ(controller->tabs().size(), 1u);
    EXPECT_EQ(chrome->addressFocuses, 1);
    controller->newTab();
    EXPECT_EQ(controller->tabs().size(), 2u);
    EXPECT_EQ(chrome->addressFocuses, 2);
}

TEST_F(BrowserTest, ReloadStopsALoadingPageAndOtherwiseReloads) {
    controller->reloadPage();  // no page: nothing
    open();
    auto& page = selectedPage();
    // The page's loading flag alone decides between stop and reload, so the same command does
    // either job.
    page.loading = true;
    controller->reloadPage();
    EXPECT_EQ(page.stops, 1);
    EXPECT_EQ(page.reloads, 0);
    page.loading = false;
    controller->reloadPage();
    EXPECT_EQ(page.reloads, 1);
}

TEST_F(BrowserTest, BackAndForwardStepTheSelectedPage) {
    // With no page yet this is ignored, which is why one Back is counted at the end and not two.
    controller->goBack();
    open();
    controller->goBack();
    controller->goForward();
    controller->goForward();
    EXPECT_EQ(selectedPage().backs, 1);
    EXPECT_EQ(selectedPage().forwards, 2);
}

TEST_F(BrowserTest, BackFromTheFirstPageReturnsToTheLandingPageAndForwardComesBack) {
    open();
    auto& page = selectedPage();
    // The tab now shows a first real page while the fake engine still reports no history of its
    // own.
    show(page, "https://shots.example/a", "Shots");
    // The engine has no history entry before the first page; the landing page is behind it.
    EXPECT_TRUE(chrome->back);
    EXPECT_FALSE(chrome->forward);
    // Since the engine cannot go back, the controller loads the landing HTML again and remembers
    // the address being left as the way forward.
    controller->goBack();
    EXPECT_EQ(page.backs, 0);
    ASSERT_EQ(page.htmlLoads.size(), 2u);
    EXPECT_EQ(page.htmlLoads[1], inspirationHTML());
    // The engine reports the landing page as about:blank; the address field shows that as empty
    // text.
    show(page, "about:blank", "Creative references");
    EXPECT_FALSE(chrome->back);
    EXPECT_TRUE(chrome->forward);
    EXPECT_EQ(chrome->address, "");

    // The engine has no forward entry for the page left behind, so Forward is an ordinary load of
    // the remembered address.
    controller->goForward();
    EXPECT_EQ(page.forwards, 0);
    ASSERT_EQ(page.loads.size(), 1u);
    EXPECT_EQ(page.loads[0].url, "https://shots.example/a");
    page.committed();
    EXPECT_TRUE(chrome->back);
    EXPECT_FALSE(chrome->forward);

    // Where the page has history of its own, Back and Forward are the engine's.
    page.back = true;
    controller->goBack();
    EXPECT_EQ(page.backs, 1);
    EXPECT_EQ(page.htmlLoads.size(), 2u);

    // A page typed from the landing page drops the way forward to the one left before.
    page.back = false;
    // Leaves shots.example as the way forward. Committing other.example drops it, and the next
    // Back remembers other.example in its place, so the final Forward loads that one.
    controller->goBack();
    show(page, "about:blank");
    page.committed();
    EXPECT_TRUE(chrome->forward);
    show(page, "https://other.example/");
    page.committed();
    controller->goBack();
    show(page, "about:blank");
    controller->goForward();
    EXPECT_EQ(page.loads.back().url, "https://other.example/");
}

TEST_F(BrowserTest, OnlyTabsThatBeganOnTheLandingPageGoBackToIt) {
    open();
    ASSERT_TRUE(controller->openReviewedAddress("https://reviewed.example/"));
    auto& reviewed = selectedPage();
    show(reviewed, "https://reviewed.example/");
    // Back is disabled because nothing lies behind a tab opened straight to an address. If
    // goBack() is called all the same, it goes to the engine and must not load the landing page.
    EXPECT_FALSE(chrome->back);
    controller->goBack();
    EXPECT_EQ(reviewed.backs, 1);
    EXPECT_TRUE(reviewed.htmlLoads.empty());

    // Type and gesture keep their defaults here; a popup without landing HTML is all this part
    // needs.
    platform::NavigationAction action;
    action.url = "https://popup.example/";
    auto popup = pageAt(0).createWebView(action);
    ASSERT_TRUE(popup);
    auto& opened = static_cast<fakes::FakeWebView&>(*popup);
    show(opened, "https://popup.example/");
    EXPECT_FALSE(chrome->back);
    // A popup's blank document is its own, not a landing page to put back.
    opened.currentURL = "about:blank";
    opened.committed();
    EXPECT_TRUE(opened.htmlLoads.empty());
}

TEST_F(BrowserTest, TheLandingPageIsPutBackWhenTheEngineRestoresItsBlankEntry) {
    open();
    auto& page = selectedPage();
    // The landing page's own commit is the one asked for.
    page.currentURL = "about:blank";
    // This commit belongs to the landing load already made, so it must not set off another one.
    page.committed();
    EXPECT_EQ(page.htmlLoads.size(), 1u);
    show(page, "https://shots.example/a");
    page.committed();
    // The engine going back (or reloading) to the blank entry shows an empty document.
    page.currentURL = "about:blank";
    // No landing load is outstanding now, so a blank commit means the engine restored an empty
    // document and the HTML is loaded again. The commit of that second load follows and must not
    // lead to a third, or the page would reload without end.
    page.committed();
    ASSERT_EQ(page.htmlLoads.size(), 2u);
    page.committed();
    EXPECT_EQ(page.htmlLoads.size(), 2u);
}

TEST_F(BrowserTest, AFailedLoadKeepsItsAddressInTheFieldAndReloadRetriesIt) {
    open();
    auto& page = selectedPage();
    show(page, "https://shots.example/a");
    chrome->address = "https://gone.example/b";
    controller->navigate();
    page.provisionalStarted();
    // The engine falls back to the page it showed before.
    page.currentURL = "https://shots.example/a";
    // The failure carries the address that was tried, which the page no longer reports. The field
    // shows that address, and the status joins the error's message to a hint about Reload.
    page.failed({common::ErrorKind::hostNotFound, 0, "The server could not be found."}, "https://gone.example/b");
    EXPECT_EQ(chrome->address, "https://gone.example/b");
    EXPECT_EQ(chrome->statusText, "The server could not be found. Use Reload to try again.");
    // The page shown is still the one bookmarked and captured.
    EXPECT_TRUE(chrome->bookmarkEnabled);

    // Reloading the page itself would fetch shots.example again, so the retry is a fresh load of
    // the failed address.
    controller->reloadPage();
    EXPECT_EQ(page.reloads, 0);
    ASSERT_EQ(page.loads.size(), 2u);
    EXPECT_EQ(page.loads[1].url, "https://gone.example/b");
    // The retry's start ends the failure; a success then shows its own address.
    page.provisionalStarted();
    page.currentURL = "https://shots.example/a";
    controller->reloadPage();
    EXPECT_EQ(page.stops, 0);
    EXPECT_EQ(page.reloads, 1);
    EXPECT_EQ(chrome->address, "https://shots.example/a");

    // Each tab keeps its own failure; a time-out names the address it gave up on.
    controller->newTab();
    // newTab() left the chrome in editing mode; this ends it, so the field is free to follow the
    // page again.
    chrome->focusPage();
    auto& second = selectedPage();
    second.failed(common::URLError::timedOut(), "https://slow.example/");
    EXPECT_EQ(chrome->address, "https://slow.example/");
    // Selecting a tab fills the field from that tab's own state, either the page's address or the
    // address that failed.
    controller->selectTab(0);
    EXPECT_EQ(chrome->address, "https://shots.example/a");
    controller->selectTab(1);
    EXPECT_EQ(chrome->address, "https://slow.example/");

    // A failure naming no address the browser allows leaves the field to the page; a cancelled
    // load is no failure at all.
    second.failed({common::ErrorKind::cancelled, 0, "Load request cancelled"}, "https://other.example/");
    EXPECT_EQ(chrome->address, "https://slow.example/");
    second.failed({common::ErrorKind::cannotConnect, 0, "Could not connect."}, "");
    EXPECT_EQ(chrome->address, "");
    // The latest failure left no address to retry, so Reload falls back to the engine's own
    // reload.
    controller->reloadPage();
    EXPECT_EQ(second.reloads, 1);
}

TEST_F(BrowserTest, AnAddressOnARestrictedPortIsRefusedInTheStatusLineAndKeptInTheField) {
    open();
    auto& page = selectedPage();
    chrome->focusAddress();
    // The port is checked before loading, so the page never sees the request.
    chrome->address = "https://127.0.0.1:1/";
    controller->navigate();
    EXPECT_TRUE(page.loads.empty());
    const std::string refused = "Browser does not open addresses on port 1, which is reserved for other services.";
    EXPECT_EQ(chrome->statusText, refused);
    chrome->focusPage();
    // Selecting the tab again rewrites the field, which proves the refused address is remembered
    // with the tab and is not just leftover text.
    controller->selectTab(0);
    EXPECT_EQ(chrome->address, "https://127.0.0.1:1/");
    // Reload asks again, and is refused again.
    controller->reloadPage();
    EXPECT_TRUE(page.loads.empty());
    EXPECT_EQ(page.reloads, 0);
    EXPECT_EQ(chrome->statusText, refused);

    // A page's own link there is cancelled with the same sentence.
    platform::NavigationAction link;
    link.url = "http://mail.example:25/";
    link.type = platform::NavigationType::linkActivated;
    link.userGesture = true;
    // The answer comes back at once, and a click by the user does not get round the port rule.
    EXPECT_EQ(page.decideNavigation(link), platform::NavigationDecision::cancel);
    EXPECT_EQ(chrome->statusText, "Browser does not open addresses on port 25, which is reserved for other services.");
}

TEST(RestrictedPort, OnlyTheBlockedPortsOfWebAddresses) {
    // The scheme is matched in any case and the port is read as a number, so 0001 counts as 1.
    // Port 0 is itself restricted. An empty port, one above 65535 such as 99999, a missing port
    // and schemes other than http and https all give no value.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"https://127.0.0.1:1/", 1},
        {"http://mail.example:25/path", 25},
        {"HTTPS://irc.example:6667", 6667},
        {"https://h.example:10080/", 10080},
        {"https://h.example:0001/", 1},
        {"https://h.example:0/", 0},
        {"https://h.example:8443/", std::nullopt},
        {"https://h.example:443/", std::nullopt},
        {"https://h.example/", std::nullopt},
        {"https://h.example:/", std::nullopt},
        {"https://h.example:99999/", std::nullopt},
        {"ftp://h.example:21/", std::nullopt},
        {"about:blank", std::nullopt},
        {"", std::nullopt},
    };
    // Compares optionals, not plain numbers, because 0 is a real answer here and must differ from
    // no restricted port.
    for (const auto& [url, port] : cases) EXPECT_EQ(BrowserDelegatePolicy::restrictedPort(url), port) << url;
}

TEST(InspirationPage, CarriesTheSearchFormAndTheConfiguredSitesEscaped) {
    common::Configuration config;
    config.workspaceOrigin = "https://workspace.vantu.example/";
    // The endpoint already has a query, and its ampersand and quote must be escaped in the form's
    // action; a raw quote would end the attribute early.
    config.searchEndpoint = "https://search.vantu.example/search?lang=en&x=\"";
    config.referenceSites = {{"Film & motion", "filmgrab.example", "https://filmgrab.example/"},
                             {"Brand & creative", "BP&O", "https://bpando.example/?a=1&b=2"},
                             {"Film & motion", "Eyecannndy", "https://eyecannndy.example/"}};
    ASSERT_FALSE(common::installConfiguration(config).has_value());
    const std::string& html = inspirationHTML();
    EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(html.find("<title>Creative references</title>"), std::string::npos);
    EXPECT_NE(html.find("color-scheme: dark light"), std::string::npos);
    EXPECT_NE(html.find("<h1>Find your next reference.</h1>"), std::string::npos);
    EXPECT_NE(html.find("action=\"https://search.vantu.example/search?lang=en&amp;x=&quot;\""), std::string::npos);
    EXPECT_NE(html.find("name=\"q\" required maxlength=\"4096\""), std::string::npos);
    EXPECT_NE(html.find("aria-label=\"Search creative references\""), std::string::npos);
    // Groups in their first order, each holding its own links.
    auto film = html.find("<h2>Film &amp; motion</h2>");
    auto brand = html.find("<h2>Brand &amp; creative</h2>");
    auto eye = html.find(">Eyecannndy</a>");
    ASSERT_NE(film, std::string::npos);
    ASSERT_NE(brand, std::string::npos);
    // Eyecannndy is configured third, after the Brand site, but joins the Film group opened by the
    // first entry and so comes before the Brand heading.
    EXPECT_LT(film, eye);
    EXPECT_LT(eye, brand);
    EXPECT_NE(html.find("<a href=\"https://bpando.example/?a=1&amp;b=2\">BP&amp;O</a>"), std::string::npos);
    EXPECT_NE(html.find("Browser options \u2192 Save page text to Files."), std::string::npos);

    // A new configuration builds a new page.
    config.referenceSites = {};
    ASSERT_FALSE(common::installConfiguration(config).has_value());
    // Asks for the page again because `html` is a reference taken before this configuration was
    // installed.
    EXPECT_EQ(inspirationHTML().find("Eyecannndy"), std::string::npos);
}

}  // namespace
}  // namespace vantu::browser::test
