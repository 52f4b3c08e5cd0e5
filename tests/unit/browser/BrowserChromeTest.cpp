#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "BrowserFixture.h"

namespace vantu::browser::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct AddressCase {
    std::optional<std::string> url;
    std::string shown;
    bool usable;
};

class RefreshRules : public BrowserTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(RefreshRules, ShowOnlyAllowedAddressesAndEnableBookmarkWithCapture) {
    const auto& c = GetParam();
    open();
    chrome->editing = false;
    chrome->address = "stale";
    selectedPage().currentURL = c.url;
    selectedPage().urlChanged();
    loop.runPending();
    EXPECT_EQ(chrome->address, c.shown);
    EXPECT_EQ(chrome->bookmarkEnabled, c.usable);
    EXPECT_EQ(chrome->captureEnabled, c.usable);
}

INSTANTIATE_TEST_SUITE_P(Chrome, RefreshRules,
                         ::testing::Values(AddressCase{"https://example.com/a?b=1", "https://example.com/a?b=1", true},
                                           AddressCase{"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", true},
                                           AddressCase{std::nullopt, "", false}, AddressCase{"about:blank", "", false},
                                           AddressCase{"ftp://files.example/", "", false},
                                           AddressCase{"https://user:secret@example.com/", "", false},
                                           AddressCase{"blob:https://example.com/1234", "", false},
                                           AddressCase{std::string("https://exa\xff"
                                                                   "mple.com/"),
                                                       "", false}));

TEST_F(BrowserTest, TheAddressTextWaitsWhileTheUserTypesAndOutsideAWindow) {
    open();
    chrome->editing = true;
    chrome->address = "typed so far";
    show(selectedPage(), "https://example.com/", "Example");
    EXPECT_EQ(chrome->address, "typed so far");
    EXPECT_EQ(chrome->tabs[0].title, "Example");

    chrome->editing = false;
    chrome->host = nullptr;
    show(selectedPage(), "https://example.com/next", "Next");
    EXPECT_EQ(chrome->address, "typed so far");

    chrome->host = &window;
    show(selectedPage(), "https://example.com/last", "Last");
    EXPECT_EQ(chrome->address, "https://example.com/last");
}

TEST_F(BrowserTest, RefreshFollowsLoadingProgressAndHistory) {
    open();
    auto& page = selectedPage();
    page.loading = true;
    page.progress = 0.4;
    page.back = true;
    page.progressChanged();
    loop.runPending();
    EXPECT_TRUE(chrome->progressVisible);
    EXPECT_DOUBLE_EQ(chrome->progress, 0.4);
    EXPECT_TRUE(chrome->loading);
    EXPECT_TRUE(chrome->back);
    EXPECT_FALSE(chrome->forward);

    page.loading = false;
    page.progress = 1;
    page.loadingChanged();
    loop.runPending();
    EXPECT_FALSE(chrome->progressVisible);
    EXPECT_FALSE(chrome->loading);
}

TEST_F(BrowserTest, TheBookmarkButtonShowsWhetherThePageIsInTheAccountList) {
    makeController(backend);
    open();
    chrome->editing = false;
    // A list holds only objects; an entry without a text address matches no page.
    controller->refreshAccountBookmarks();
    loop.runPending();
    backend->list(nlohmann::json::array({{{"url", 42}}, {{"url", "https://example.com/"}, {"id", "b1"}}}));
    show(selectedPage(), "https://example.com/", "Example");
    EXPECT_TRUE(chrome->bookmarked);
    show(selectedPage(), "https://example.com/other", "Other");
    EXPECT_FALSE(chrome->bookmarked);
    show(selectedPage(), "https://example.com/", "Example");
    controller->refreshAccountBookmarks();
    EXPECT_TRUE(controller->bookmarks().empty());
    EXPECT_FALSE(chrome->bookmarked);
}

TEST(BrowserViewportLayout, CentresAPreviewAndNeverExceedsTheViewport) {
    struct Case {
        double viewport;
        double device;
        platform::Rect frame;
    } cases[] = {
        {1000, 390, {305, 0, 390, 700}}, {1000, 0, {0, 0, 1000, 700}},   {1000, 1280, {0, 0, 1000, 700}},
        {1000, 1000, {0, 0, 1000, 700}}, {1000, -20, {0, 0, 1000, 700}}, {1000, nan, {0, 0, 1000, 700}},
        {1000, inf, {0, 0, 1000, 700}},  {300, 390, {0, 0, 300, 700}},   {-5, 390, {0, 0, 0, 700}},
        {nan, 390, {0, 0, 0, 700}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserViewport::pageFrame({c.viewport, 700}, c.device), c.frame)
            << "viewport " << c.viewport << " device " << c.device;
    }
}

TEST(BrowserChromeLayoutRules, HideTheTabStripBelow440AndSecondaryControlsBelow480) {
    EXPECT_TRUE(BrowserChromeLayout::hidesTabStrip(439));
    EXPECT_FALSE(BrowserChromeLayout::hidesTabStrip(440));
    EXPECT_TRUE(BrowserChromeLayout::hidesSecondaryControls(479));
    EXPECT_FALSE(BrowserChromeLayout::hidesSecondaryControls(480));
    EXPECT_TRUE(BrowserChromeLayout::hidesTabStrip(nan));
    EXPECT_TRUE(BrowserChromeLayout::hidesSecondaryControls(nan));
}

TEST_F(BrowserTest, TheChromeReportsToItsControllerOnlyWhileItLives) {
    ASSERT_EQ(chrome->delegate.lock().get(), static_cast<platform::BrowserChromeDelegate*>(controller.get()));
    open();
    chrome->shown = &selectedPage();
    controller.reset();
    EXPECT_TRUE(chrome->delegate.expired());
    EXPECT_EQ(chrome->shown, nullptr);
}

TEST_F(BrowserTest, LayoutPassesHideControlsAtNarrowWidths) {
    chrome->delegate.lock()->laidOut(470);
    EXPECT_FALSE(chrome->tabStripHidden);
    EXPECT_TRUE(chrome->secondaryHidden);
    chrome->delegate.lock()->laidOut(439);
    EXPECT_TRUE(chrome->tabStripHidden);
    chrome->delegate.lock()->laidOut(1280);
    EXPECT_FALSE(chrome->tabStripHidden);
    EXPECT_FALSE(chrome->secondaryHidden);
}

struct ZoomCase {
    double current;
    double step;
    double expected;
};

class ZoomBounds : public BrowserTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomBounds, StayWithinHalfAndDouble) {
    const auto& c = GetParam();
    open();
    selectedPage().zoom = c.current;
    controller->zoom(c.step);
    EXPECT_NEAR(selectedPage().zoom, c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Chrome, ZoomBounds,
                         ::testing::Values(ZoomCase{1.0, 0.1, 1.1}, ZoomCase{1.95, 0.1, 2.0}, ZoomCase{0.55, -0.1, 0.5},
                                           ZoomCase{2.0, 0.1, 2.0}, ZoomCase{0.5, -0.1, 0.5}, ZoomCase{nan, 0.1, 0.5},
                                           ZoomCase{1.0, nan, 0.5}, ZoomCase{1.0, inf, 2.0}, ZoomCase{1.0, -inf, 0.5}));

TEST_F(BrowserTest, ZoomBelongsToEachTabAndResetsToOne) {
    controller->zoom(0.1);  // no page: nothing
    open();
    openTabs(2);
    controller->zoomIn();
    controller->zoomIn();
    EXPECT_NEAR(pageAt(1).zoom, 1.2, 1e-9);
    EXPECT_DOUBLE_EQ(pageAt(0).zoom, 1.0);
    controller->selectTab(0);
    controller->zoomOut();
    EXPECT_NEAR(pageAt(0).zoom, 0.9, 1e-9);
    controller->actualSize();
    EXPECT_DOUBLE_EQ(pageAt(0).zoom, 1.0);
    controller->selectTab(1);
    controller->resetZoom();
    EXPECT_DOUBLE_EQ(pageAt(1).zoom, 1.0);
}

std::vector<std::string> titles(const platform::Menu& menu) {
    std::vector<std::string> result;
    for (auto& item : menu) result.push_back(item.separator ? "-" : item.title);
    return result;
}

TEST_F(BrowserTest, TheOptionsMenuHoldsItsFourteenEntriesInOrder) {
    open();
    controller->showMore();
    EXPECT_EQ(chrome->menuAnchor, platform::MenuAnchor::options);
    EXPECT_EQ(titles(chrome->lastMenu),
              (std::vector<std::string>{"Open in default browser", "Copy page address", "Save page text to Files…",
                                        "Bookmarks", "Screenshot", "Annotate", "Downloads", "Zoom in", "Zoom out",
                                        "Actual size", "Device preview", "-", "Clear browser cookies…",
                                        "Clear browser cache…"}));
    EXPECT_FALSE(chrome->lastMenu[10].action);
    EXPECT_EQ(titles(chrome->lastMenu[10].submenu),
              (std::vector<std::string>{"Fit workspace", "Desktop · 1280", "Tablet · 768", "Phone · 390"}));
}

TEST_F(BrowserTest, EachOptionsMenuEntryDoesWhatItSays) {
    struct Case {
        const char* title;
        // What changed, in the order below; nothing for the entries whose windows are still to come.
        std::vector<std::string> effects;
    };
    const std::vector<Case> cases = {
        {"Open in default browser", {"opened https://example.com/page"}},
        {"Copy page address", {"copied https://example.com/page"}},
        {"Save page text to Files…", {}},
        {"Bookmarks", {"menu at the address"}},
        {"Screenshot", {}},
        {"Annotate", {}},
        {"Downloads", {"menu over all tabs"}},
        {"Zoom in", {"zoom 1.6"}},
        {"Zoom out", {"zoom 1.4"}},
        {"Actual size", {"zoom 1.0"}},
        {"Clear browser cookies…", {"asked Clear browser cookies?"}},
        {"Clear browser cache…", {"asked Clear browser cache?"}},
    };
    open();
    show(selectedPage(), "https://example.com/page");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        desktop.opened.clear();
        desktop.copiedText.clear();
        selectedPage().zoom = 1.5;
        if (sheets.attached(window)) sheets.press(window, 1);
        controller->showMore();
        const auto menu = chrome->lastMenu;
        const int menus = chrome->menus;
        const int presented = sheets.presented;

        auto entry = std::find_if(menu.begin(), menu.end(), [&](const auto& item) { return item.title == c.title; });
        ASSERT_NE(entry, menu.end());
        ASSERT_TRUE(entry->action);
        entry->action();

        std::vector<std::string> effects;
        for (const auto& url : desktop.opened) effects.push_back("opened " + url);
        if (!desktop.copiedText.empty()) effects.push_back("copied " + desktop.copiedText);
        if (selectedPage().zoom != 1.5) {
            char zoom[16];
            std::snprintf(zoom, sizeof zoom, "zoom %.1f", selectedPage().zoom);
            effects.push_back(zoom);
        }
        if (chrome->menus != menus)
            effects.push_back(chrome->menuAnchor == platform::MenuAnchor::allTabs   ? "menu over all tabs"
                              : chrome->menuAnchor == platform::MenuAnchor::address ? "menu at the address"
                                                                                    : "menu elsewhere");
        if (sheets.presented != presented) effects.push_back("asked " + sheets.attached(window)->alert.message);
        EXPECT_EQ(effects, c.effects);
    }
    EXPECT_TRUE(profile.removals.empty());  // asking removes nothing
}

TEST_F(BrowserTest, DevicePreviewChecksTheChosenWidthForEveryTab) {
    open();
    controller->showMore();
    auto preview = chrome->lastMenu[10].submenu;
    EXPECT_TRUE(preview[0].checked);
    preview[3].action();
    EXPECT_DOUBLE_EQ(chrome->deviceWidth, 390);
    controller->newTab();
    controller->showMore();
    preview = chrome->lastMenu[10].submenu;
    EXPECT_FALSE(preview[0].checked);
    EXPECT_TRUE(preview[3].checked);
    preview[0].action();
    EXPECT_DOUBLE_EQ(chrome->deviceWidth, 0);
}

TEST_F(BrowserTest, OpenAndCopyActOnlyOnAllowedAddresses) {
    open();
    controller->openExternal();
    controller->copyAddress();
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_EQ(desktop.copiedText, "");
    show(selectedPage(), "https://example.com/page#part");
    controller->openExternal();
    controller->copyAddress();
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://example.com/page#part"});
    EXPECT_EQ(desktop.copiedText, "https://example.com/page#part");
    EXPECT_TRUE(chrome->statusText.empty());
}

struct ClearCase {
    void (BrowserController::*command)();
    const char* message;
    const char* detail;
    const char* button;
    std::vector<platform::WebsiteDataType> types;
    const char* done;
};

class ClearCommands : public BrowserTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearCommands, AskFirstAndRemoveOnlyTheBrowsersData) {
    const auto& c = GetParam();
    open();
    (controller.get()->*c.command)();
    auto* sheet = sheets.attached(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->alert.message, c.message);
    EXPECT_EQ(sheet->alert.informativeText, c.detail);
    EXPECT_EQ(sheet->alert.buttons, (std::vector<std::string>{c.button, "Cancel"}));

    sheets.press(window, 1);
    EXPECT_TRUE(profile.removals.empty());

    (controller.get()->*c.command)();
    sheets.press(window, 0);
    ASSERT_EQ(profile.removals.size(), 1u);
    EXPECT_EQ(profile.removals[0], c.types);
    EXPECT_NE(chrome->statusText, c.done);
    profile.pendingRemoval();
    EXPECT_EQ(chrome->statusText, c.done);
}

INSTANTIATE_TEST_SUITE_P(
    Chrome, ClearCommands,
    ::testing::Values(
        ClearCase{&BrowserController::clearCookies,
                  "Clear browser cookies?",
                  "This signs you out of websites in Browser. Your Vantu workspace session is separate.",
                  "Clear cookies",
                  {platform::WebsiteDataType::cookies},
                  "Browser cookies cleared."},
        ClearCase{&BrowserController::clearCache,
                  "Clear browser cache?",
                  "Websites will reload their cached files. Your Vantu workspace and saved files stay available.",
                  "Clear cache",
                  {platform::WebsiteDataType::diskCache, platform::WebsiteDataType::memoryCache},
                  "Browser cache cleared."}));

TEST_F(BrowserTest, ClearingOutsideAWindowOrAfterTheControllerWentDoesNothing) {
    open();
    chrome->host = nullptr;
    controller->clearCookies();
    EXPECT_EQ(sheets.presented, 0);

    chrome->host = &window;
    controller->clearCookies();
    controller.reset();
    sheets.press(window, 0);
    EXPECT_TRUE(profile.removals.empty());
}

}  // namespace
}  // namespace vantu::browser::test
