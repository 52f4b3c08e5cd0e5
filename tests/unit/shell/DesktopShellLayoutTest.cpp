// The window's layout and the switch between canvas and browser, against fake views.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ShellFixture.h"

namespace vantu::shell::test {
namespace {

using platform::PanelLayout;
using platform::PanelMode;
using platform::Rect;

// The tests compare these scripts with what the page was sent by whole-string equality, so a
// changed quote or space in the shell's script fails them even when the page would behave the
// same.
constexpr const char* kRemoveClass = "document.documentElement.classList.remove('lumaform-browser-active')";
constexpr const char* kAddClass = "document.documentElement.classList.add('lumaform-browser-active')";
constexpr const char* kLayoutEvent = "window.dispatchEvent(new Event('lumaform-native-layout'))";

// Laid end to end the frames fill the 112 by 28 bar with a margin of 2: 2 + 28 + 2 = 32 starts the
// second rectangle, and 32 + 78 + 2 = 112. The third rectangle repeats the first here and the
// second in kBrowserFrames, and the last two numbers trade places between the modes.
const PanelLayout kCanvasFrames{{2, 2, 28, 24}, {32, 2, 78, 24}, {2, 2, 28, 24}, 0, 1};
const PanelLayout kBrowserFrames{{2, 2, 78, 24}, {82, 2, 28, 24}, {82, 2, 28, 24}, 1, 0};

// The switch's state (mode, transitioning, panel visibility, opacity) in one look.
struct Mode {
    // Tests build this with positional braces, as in Mode{true, false, false, 1}. Reordering the
    // three bools would still compile and would silently change what those tests check.
    bool browserActive;
    bool transitioning;
    bool panelHidden;
    double opacity;
    // Opacity is compared exactly, which suits the end states 0 and 1. A value partway through a
    // fade is checked on its own with a floating-point comparison.
    bool operator==(const Mode&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it in failure messages, so
// it has to stay in the same namespace as Mode.
std::ostream& operator<<(std::ostream& out, const Mode& m) {
    return out << "{active " << m.browserActive << ", transitioning " << m.transitioning << ", hidden " << m.panelHidden
               << ", opacity " << m.opacity << "}";
}

// Nothing here runs on a clock. A switch moves forward when the test answers the page's scripts
// and then finishes or progresses the fade on the fake root view, so each state in between can be
// inspected.
class LayoutTest : public ShellTest {
protected:
    // A studio layout report with the canvas at (x, y, w, h) in page coordinates.
    void reportCanvas(double x, double y, double w, double h, bool editor = false) {
        // The report starts from the ordinary studio one, so keys not overwritten here keep their
        // studio values, and posting it also puts the shell in the studio.
        auto report = studioLayout();
        report["x"] = x;
        report["y"] = y;
        report["w"] = w;
        report["h"] = h;
        report["editorPresented"] = editor;
        post(report);
    }

    // Answers every class script the page has been sent so far, in order.
    void answerScripts() {
        // The list is taken out before the callbacks run, because a callback may evaluate another
        // script and append to it, which would invalidate the loop. Scripts added that way wait
        // for the next call. The clear is needed since a moved-from vector has no guaranteed
        // contents.
        auto pending = std::move(web->pendingEvaluations);
        web->pendingEvaluations.clear();
        for (auto& done : pending) done(platform::ScriptResult{});
    }

    int count(const std::string& script) const {
        return static_cast<int>(std::count(web->evaluated.begin(), web->evaluated.end(), script));
    }

    // Two values come from the shell and two from the fake root view, so one comparison checks
    // both what the shell believes and what it applied to the screen.
    Mode mode() const {
        return {shell->browserActive(), shell->browserTransitioning(), root->browserHidden, root->browserOpacity};
    }

    // Into the browser with its fade completed.
    void openBrowser() {
        // The order matters: the switch first asks the page to drop its class, the answer lets the
        // fade start, and the finished fade ends the transition. The shell must already be in the
        // studio, otherwise showBrowser does nothing. A failed ASSERT leaves this helper but not
        // the calling test.
        shell->showBrowser();
        answerScripts();
        root->finishFade();
        ASSERT_EQ(mode(), (Mode{true, false, false, 1}));
    }
};

// ---------------------------------------------------------------------------------------------
// Construction

TEST_F(LayoutTest, ConstructionHidesTheBarPlacesTheCanvasSelectionAndShowsTheLoadingCover) {
    EXPECT_TRUE(root->panelBarHidden);
    EXPECT_FALSE(root->hasBrowserPanel());
    EXPECT_EQ(root->selectedMode, PanelMode::canvas);
    // One placement with duration 0 means the selection is put in place at once, with no animation
    // from an empty starting frame.
    ASSERT_EQ(root->placements.size(), 1u);
    EXPECT_EQ(root->placements[0].layout, kCanvasFrames);
    EXPECT_EQ(root->placements[0].animation.duration, 0);
    EXPECT_TRUE(root->hasCover());
    EXPECT_EQ(root->coverText, "Opening your workspace…");
}

TEST_F(LayoutTest, StoredThemeSelectsTheGroundOnlyWhenExactlyLight) {
    struct Case {
        std::optional<std::string> stored;
        platform::Appearance appearance;
        platform::Color ground;
    };
    // The expected channels are written as bytes over 255 and compared exactly, so the shell has
    // to arrive at the same doubles.
    const platform::Color light{247 / 255.0, 250 / 255.0, 248 / 255.0, 1};
    const platform::Color dark{16 / 255.0, 27 / 255.0, 27 / 255.0, 1};
    // The match is case-sensitive: "Light" counts as unknown and gives dark, just as a missing
    // value does.
    const std::vector<Case> cases{{"light", platform::Appearance::light, light},
                                  {"Light", platform::Appearance::dark, dark},
                                  {"dark", platform::Appearance::dark, dark},
                                  {std::nullopt, platform::Appearance::dark, dark}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        fakes::FakeSettingsStore store;
        // With no stored value the key stays absent, which is a different case from an empty
        // string.
        if (c.stored) store.values[DesktopShell::themeKey] = *c.stored;
        auto w = std::make_shared<fakes::FakeWindow>();
        auto v = std::make_shared<fakes::FakeWebView>();
        auto r = std::make_shared<fakes::FakeShellView>();
        // The fakes are new for each case, so a colour left from the previous theme cannot satisfy
        // the checks. The last three arguments, where other tests pass the browser, the folder and
        // the captures, are null, so construction has to work without them.
        auto made = DesktopShell::create({loop, store, sheets}, w, v, r, nullptr, nullptr, nullptr);
        EXPECT_EQ(w->appearance, c.appearance);
        EXPECT_EQ(w->background, c.ground);
        EXPECT_EQ(w->controls, c.appearance);
        EXPECT_EQ(v->pageBackground, c.ground);
        EXPECT_EQ(r->ground, c.ground);
    }
}

TEST_F(LayoutTest, EveryLayoutPassPlacesTheBarAndTellsThePage) {
    reportCanvas(240, 120, 720, 480);
    // The report has already placed the bar and may have sent scripts. Wiping both records leaves
    // onLayout as the one source of what is checked below.
    root->panelBarFrame = {};
    web->evaluated.clear();
    ASSERT_TRUE(root->onLayout);
    root->onLayout();
    // The bar is inset 8 from the canvas's left edge and 2 from its top: 240 + 8 = 248 and 120 + 2
    // = 122. Its size does not depend on the canvas.
    EXPECT_EQ(root->panelBarFrame, (Rect{248, 120 + 2, 112, 28}));
    EXPECT_EQ(web->evaluated, (std::vector<std::string>{kLayoutEvent}));
}

// ---------------------------------------------------------------------------------------------
// Placement from the canvas frame

TEST_F(LayoutTest, BarSitsAtTheCanvasTopLeftAndTheBrowserExactlyOverTheCanvas) {
    reportCanvas(240, 120, 720, 480);
    openBrowser();
    EXPECT_FALSE(root->panelBarHidden);
    EXPECT_EQ(root->panelBarFrame, (Rect{248, 122, 112, 28}));
    EXPECT_EQ(root->browserFrame, (Rect{240, 120, 720, 480}));
    EXPECT_FALSE(root->browserHidden);
}

TEST_F(LayoutTest, PageZoomScalesTheCanvasFrame) {
    // The page reports in its own pixels, so position and size are both multiplied by the zoom:
    // 100, 40, 400, 200 become 150, 60, 600, 300. The bar's insets of 8 and 2 are added
    // afterwards, unscaled, which gives 158 and 62.
    web->zoom = 1.5;
    reportCanvas(100, 40, 400, 200);
    ASSERT_TRUE(shell->canvasFrame());
    EXPECT_EQ(*shell->canvasFrame(), (Rect{150, 60, 600, 300}));
    EXPECT_EQ(root->panelBarFrame, (Rect{158, 60 + 2, 112, 28}));
}

TEST_F(LayoutTest, ACanvasPartlyOutsideTheViewIsClippedToIt) {
    web->bounds = {1000, 700};
    // The right edge is -50 + 600 = 550 and the bottom edge -40 + 300 = 260. Clipping moves the
    // origin to 0, 0 and keeps those edges, so the size shrinks to 550 by 260. The bar is then
    // inset from the clipped corner, not the reported one.
    reportCanvas(-50, -40, 600, 300);  // past the left and top edges
    openBrowser();
    // Frame (-50, -40, 600, 300) clipped to (0, 0, 1000, 700).
    EXPECT_EQ(root->browserFrame, (Rect{0, 0, 550, 260}));
    EXPECT_EQ(root->panelBarFrame, (Rect{8, 2, 112, 28}));

    // The panel is already open, so the report alone has to move it. The canvas would end at 1300
    // and 800, and the view cuts it to 1000 - 700 = 300 wide and 700 - 500 = 200 high.
    reportCanvas(700, 500, 600, 300);  // past the right and bottom edges
    EXPECT_EQ(root->browserFrame, (Rect{700, 500, 300, 200}));
}

TEST_F(LayoutTest, TheBrowserStopsAtThePagesClassicScrollbars) {
    // The scrollbar sizes are json so that a case can hold a number, a string of the wrong type,
    // or null for a key that is not written.
    struct Case {
        std::string name;
        double zoom;
        json scrollbarWidth;
        json scrollbarHeight;
        Rect browser;
    };
    // The canvas runs past the right and bottom edges of a 1000 by 700 view: page (400, 300, 900, 600).
    const std::vector<Case> cases{
        {"overlay scrollbars take nothing", 1, 0, 0, {400, 300, 600, 400}},
        {"a vertical scrollbar", 1, 15, 0, {400, 300, 585, 400}},
        {"both scrollbars", 1, 15, 12, {400, 300, 585, 388}},
        // The engine does not zoom its scrollbars, but the page measures them in its own pixels.
        {"zoomed", 2, 7.5, 6, {400, 300, 585, 388}},
        {"a report without them", 1, nullptr, nullptr, {400, 300, 600, 400}},
        {"numbers that cannot be thicknesses", 1, -15, "12", {400, 300, 600, 400}},
        {"a scrollbar wider than the view", 1, 5000, 0, {}},
    };
    // The usable area is the view less the scrollbars. With both, the width is 1000 - 15 - 400 =
    // 585 and the height 700 - 12 - 300 = 388. At zoom 2 the reported 7.5 and 6 become the same 15
    // and 12. Negative or non-numeric sizes count as nothing, and a scrollbar wider than the view
    // leaves an empty frame.
    web->bounds = {1000, 700};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web->zoom = c.zoom;
        auto report = studioLayout();
        // Dividing by the zoom keeps the scaled origin at 400, 300 in each case. The width and
        // height need no such care, because at either zoom they still run past the view's edges.
        report["x"] = 400 / c.zoom;
        report["y"] = 300 / c.zoom;
        report["w"] = 900;
        report["h"] = 600;
        // A null in the table means the key is not written, which is not the same as sending a
        // JSON null.
        if (!c.scrollbarWidth.is_null()) report["scrollbarWidth"] = c.scrollbarWidth;
        if (!c.scrollbarHeight.is_null()) report["scrollbarHeight"] = c.scrollbarHeight;
        post(report);
        // The browser opens in the first case only. Later cases check that a new report by itself
        // resizes a panel already on screen.
        if (!root->hasBrowserPanel()) openBrowser();
        EXPECT_EQ(root->browserFrame, c.browser);
    }
}

TEST_F(LayoutTest, TheWindowControlsFollowTheColourUnderThemNotThePagesTheme) {
    struct Case {
        std::string name;
        json report;
        platform::Appearance appearance;
        // Empty means the window has no colour of its own set from the canvas and falls back to
        // the theme's ground.
        std::optional<platform::Color> ground;
        platform::Appearance controls;
    };
    const platform::Color canvas{16 / 255.0, 27 / 255.0, 27 / 255.0, 1};
    const platform::Color paper{240 / 255.0, 240 / 255.0, 230 / 255.0, 1};
    // This report still carries the studio's canvas colour, so the two cases built on it also show
    // that the colour is ignored outside the studio.
    auto outside = withValue(studioLayout(), "studio", false);
    const std::vector<Case> cases{
        {"dark studio", studioLayout(), platform::Appearance::dark, canvas, platform::Appearance::dark},
        // The studio keeps its dark canvas in the light theme: light buttons on it.
        {"light studio, dark canvas", withValue(studioLayout(), "theme", "light"), platform::Appearance::light, canvas,
         platform::Appearance::dark},
        {"dark studio, light canvas", withValue(studioLayout(), "canvasColor", json::array({240, 240, 230})),
         platform::Appearance::dark, paper, platform::Appearance::light},
        // Without a canvas colour the window shows the theme's own ground.
        {"light studio without a canvas colour", withoutKey(withValue(studioLayout(), "theme", "light"), "canvasColor"),
         platform::Appearance::light, std::nullopt, platform::Appearance::light},
        {"outside the studio, light", withValue(outside, "theme", "light"), platform::Appearance::light, std::nullopt,
         platform::Appearance::light},
        {"outside the studio, dark", outside, platform::Appearance::dark, std::nullopt, platform::Appearance::dark},
    };
    // Before any report the window shows the stored theme's ground.
    EXPECT_EQ(window->controls, platform::Appearance::dark);
    // The reports go to one shell in sequence, so each must fully replace the last. The fourth
    // case, for example, has to clear the light canvas colour that the third one set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        post(c.report);
        EXPECT_EQ(window->appearance, c.appearance);
        EXPECT_EQ(window->background, c.ground);
        EXPECT_EQ(window->controls, c.controls);
    }
}

TEST_F(LayoutTest, SmallestCanvasAndPresentedEditorDecideVisibility) {
    struct Case {
        const char* name;
        double w;
        double h;
        bool editor;
        bool shown;
    };
    // The limits differ in kind: a width of exactly 260 is enough, while a height of exactly 100
    // is not. A presented editor hides the bar and the browser however large the canvas is.
    const std::vector<Case> cases{
        {"260 by 101", 260, 101, false, true},       {"259.9 wide", 259.9, 300, false, false},
        {"100 high", 400, 100, false, false},        {"large", 720, 480, false, true},
        {"editor presented", 720, 480, true, false},
    };
    enterStudio();
    openBrowser();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reportCanvas(240, 120, c.w, c.h, c.editor);
        EXPECT_EQ(root->panelBarHidden, !c.shown);
        EXPECT_EQ(root->browserHidden, !c.shown);
        // Hiding the panels is not the same as leaving the studio. The shell stays in it, so the
        // next large enough report brings them back, as the fourth case shows.
        EXPECT_TRUE(shell->studio());
    }
}

TEST_F(LayoutTest, OutsideTheStudioNothingFloatsAndTheBrowserCannotBeShown) {
    // No report has arrived yet, so there is no canvas to place anything on, and the call has to
    // cope with that.
    shell->positionBrowser();
    EXPECT_TRUE(root->panelBarHidden);
    shell->showBrowser();
    EXPECT_FALSE(shell->browserActive());
    EXPECT_FALSE(root->hasBrowserPanel());
    // The refused switch must leave the browser untouched as well, with no resume and no bookmark
    // refresh.
    EXPECT_TRUE(browser->bookmarkRefreshes == 0 && browser->resumes == 0);

    reportCanvas(240, 120, 720, 480);
    EXPECT_FALSE(root->panelBarHidden);
    // captureReady alone is changed here, and that is enough to hide the bar again.
    post(withValue(studioLayout(), "captureReady", false));
    EXPECT_TRUE(root->panelBarHidden);
}

TEST_F(LayoutTest, TheBrowserPanelIsPlacedOnlyOnceItHasJoinedTheRoot) {
    reportCanvas(240, 120, 720, 480);
    EXPECT_FALSE(root->hasBrowserPanel());
    EXPECT_EQ(root->browserFrame, Rect{});
    EXPECT_EQ(browser->suspends, 0);  // nothing is touched before the first switch

    shell->showBrowser();
    EXPECT_EQ(root->browserAdds, 1);
    EXPECT_EQ(root->browserFrame, (Rect{240, 120, 720, 480}));
    // Going back to the canvas must leave the panel in the root, so the second showBrowser reuses
    // it and the count of adds stays at 1.
    shell->showCanvas();
    shell->showBrowser();
    EXPECT_EQ(root->browserAdds, 1);
}

// ---------------------------------------------------------------------------------------------
// Selection

TEST_F(LayoutTest, SelectionFramesFollowTheModeWithTheCurve) {
    enterStudio();
    // No script is answered in this test: the selection moves as soon as the mode changes, while
    // the panel's fade waits for the page.
    shell->showBrowser();
    EXPECT_EQ(root->selectedMode, PanelMode::browser);
    ASSERT_FALSE(root->placements.empty());
    EXPECT_EQ(root->placements.back().layout, kBrowserFrames);
    EXPECT_EQ(root->placements.back().animation.duration, 0.18);
    const auto curve = root->placements.back().animation.curve;
    EXPECT_EQ((std::vector<double>{curve.x1, curve.y1, curve.x2, curve.y2}),
              (std::vector<double>{0.16, 1.0, 0.3, 1.0}));

    shell->showCanvas();
    EXPECT_EQ(root->selectedMode, PanelMode::canvas);
    EXPECT_EQ(root->placements.back().layout, kCanvasFrames);
    EXPECT_EQ(root->placements.back().animation.duration, 0.18);
}

TEST_F(LayoutTest, NonAnimatedUpdatesPlaceFramesOnlyTheFirstTime) {
    enterStudio();
    shell->showBrowser();
    root->selectedMode = PanelMode::canvas;  // forget the tint, to see that only the tint follows
    // Construction made the first placement, so a later update without animation changes the
    // selected mode and adds no placement.
    const auto placed = root->placements.size();
    shell->updateSelection(false);
    EXPECT_EQ(root->selectedMode, PanelMode::browser);
    EXPECT_EQ(root->placements.size(), placed);
}

TEST_F(LayoutTest, LeavingTheStudioPlacesTheCanvasFramesAtOnce) {
    enterStudio();
    openBrowser();
    // The state is final right after the report, with no script answered and no fade finished,
    // because leaving the studio skips the transition.
    post(withValue(studioLayout(), "studio", false));
    EXPECT_EQ(root->placements.back().layout, kCanvasFrames);
    EXPECT_EQ(root->placements.back().animation.duration, 0);
    EXPECT_EQ(mode(), (Mode{false, false, true, 0}));
}

TEST_F(LayoutTest, ReduceMotionPlacesTheSelectionWithoutAnimation) {
    root->reduceMotion = true;
    enterStudio();
    shell->showBrowser();
    EXPECT_EQ(root->placements.back().layout, kBrowserFrames);
    EXPECT_EQ(root->placements.back().animation.duration, 0);
}

TEST_F(LayoutTest, ModeButtonsSwitch) {
    enterStudio();
    ASSERT_TRUE(root->onSelectBrowser && root->onSelectCanvas);
    root->onSelectBrowser();
    EXPECT_TRUE(shell->browserActive());
    // The browser switch is still waiting for the page at this point. The active flag follows the
    // latest choice at once and does not wait for a fade.
    root->onSelectCanvas();
    EXPECT_FALSE(shell->browserActive());
}

// ---------------------------------------------------------------------------------------------
// Switching and fading

TEST_F(LayoutTest, ShowingTheBrowserFadesInThenMarksThePage) {
    reportCanvas(240, 120, 720, 480);
    // Clearing the records after the report leaves just what the switch itself sends.
    web->calls.clear();
    web->evaluated.clear();
    shell->showBrowser();

    // The browser counts as active from the first moment. Its panel is already unhidden but at
    // opacity 0, so nothing shows until the fade starts.
    EXPECT_EQ(mode(), (Mode{true, true, false, 0}));
    EXPECT_EQ(browser->resumes, 1);
    EXPECT_EQ(browser->bookmarkRefreshes, 1);
    ASSERT_EQ(callsFor("lumaform-native-command").size(), 1u);
    EXPECT_EQ(callsFor("lumaform-native-command")[0].arguments, (json{{"action", "show-canvas"}}));
    EXPECT_EQ(web->evaluated, (std::vector<std::string>{kRemoveClass}));
    EXPECT_FALSE(root->fade);  // the fade waits for the page's class to go

    answerScripts();
    ASSERT_TRUE(root->fade);
    EXPECT_EQ(root->fade->target, 1);
    EXPECT_EQ(root->fade->animation.duration, 0.18);
    // The class is added only when the fade-in completes, so at this point the page must not have
    // been marked yet.
    EXPECT_EQ(count(kAddClass), 0);

    root->finishFade();
    EXPECT_EQ(mode(), (Mode{true, false, false, 1}));
    EXPECT_EQ(web->evaluated.back(), kAddClass);
    EXPECT_TRUE(shell->showingBrowser());
}

TEST_F(LayoutTest, ShowingTheCanvasFadesOutThenHidesThePanel) {
    enterStudio();
    openBrowser();
    // openBrowser added the class once. Clearing the record lets the final count of 0 speak for
    // the switch back alone.
    web->evaluated.clear();
    shell->showCanvas();
    // The panel stays visible at full opacity until the page answers, though the browser is
    // suspended straight away.
    EXPECT_EQ(mode(), (Mode{false, true, false, 1}));
    EXPECT_EQ(browser->suspends, 1);
    EXPECT_EQ(web->evaluated, (std::vector<std::string>{kRemoveClass}));

    answerScripts();
    ASSERT_TRUE(root->fade);
    EXPECT_EQ(root->fade->target, 0);
    EXPECT_EQ(root->fade->animation.duration, 0.12);
    root->finishFade();
    EXPECT_EQ(mode(), (Mode{false, false, true, 0}));
    EXPECT_EQ(count(kAddClass), 0);
}

TEST_F(LayoutTest, CanvasDuringTheFadeInStartsFromTheScreenAndCancelsTheFadeInCompletion) {
    enterStudio();
    shell->showBrowser();
    answerScripts();
    // The fade-in is stopped partway, at opacity 0.4, with its completion still outstanding.
    root->progressFade(0.4);
    const int fadeInToken = shell->transition();

    shell->showCanvas();
    // Each new switch takes a new token, and this is how a callback from an older switch can tell
    // that it is out of date.
    EXPECT_NE(shell->transition(), fadeInToken);
    answerScripts();
    ASSERT_TRUE(root->fade);
    EXPECT_EQ(root->fade->target, 0);
    EXPECT_DOUBLE_EQ(root->browserOpacity, 0.4);  // the fade-out starts where the screen is
    EXPECT_GE(root->stoppedFades, 1);
    root->finishFade();
    EXPECT_EQ(mode(), (Mode{false, false, true, 0}));
    // The fade-in's completion never marked the page.
    EXPECT_EQ(count(kAddClass), 0);
}

TEST_F(LayoutTest, ASwitchBeforeThePageAnsweredMakesTheOlderSwitchDoNothing) {
    enterStudio();
    shell->showBrowser();
    shell->showCanvas();  // before the browser's class removal was answered
    // The first answer belongs to the browser switch, which has been superseded, and must start no
    // fade. The second starts the fade to 0, so one fade start is recorded in total.
    answerScripts();      // both answers arrive now
    ASSERT_TRUE(root->fade);
    EXPECT_EQ(root->fade->target, 0);
    EXPECT_EQ(root->fadeStarts.size(), 1u);  // the superseded switch never faded in
    root->finishFade();
    EXPECT_EQ(mode(), (Mode{false, false, true, 0}));
    EXPECT_EQ(count(kAddClass), 0);
}

TEST_F(LayoutTest, ALateFadeCompletionOfASupersededSwitchDoesNothing) {
    enterStudio();
    shell->showBrowser();
    answerScripts();
    // The completion is taken out of the fake and its fade dropped, so the callback can be
    // delivered by hand later, at a moment when the newer switch already has its own fade.
    auto staleCompletion = std::move(root->fade->completion);
    root->fade.reset();
    shell->showCanvas();
    answerScripts();
    staleCompletion();  // arrives after the newer switch started
    // Had the old completion been accepted, it would have ended the transition early and marked
    // the page while the canvas was coming back.
    EXPECT_TRUE(shell->browserTransitioning());
    EXPECT_EQ(count(kAddClass), 0);
    root->finishFade();
    EXPECT_FALSE(shell->browserTransitioning());
}

TEST_F(LayoutTest, BrowserTwiceRunsOneSwitch) {
    enterStudio();
    shell->showBrowser();
    const int token = shell->transition();
    shell->showBrowser();
    // An unchanged token shows that the second request was ignored outright. Restarting would have
    // resumed the browser and sent the page its command a second time.
    EXPECT_EQ(shell->transition(), token);
    EXPECT_EQ(browser->resumes, 1);
    EXPECT_EQ(callsFor("lumaform-native-command").size(), 1u);
}

TEST_F(LayoutTest, ReduceMotionSwitchesTakeNoTimeButStillComplete) {
    root->reduceMotion = true;
    enterStudio();
    shell->showBrowser();
    answerScripts();
    ASSERT_TRUE(root->fade);
    // A fade of duration 0 still goes through the view and its completion, so marking the page and
    // hiding the panel take the same path as in an animated switch.
    EXPECT_EQ(root->fade->animation.duration, 0);
    root->finishFade();
    EXPECT_EQ(mode(), (Mode{true, false, false, 1}));
    EXPECT_EQ(web->evaluated.back(), kAddClass);

    shell->showCanvas();
    answerScripts();
    ASSERT_TRUE(root->fade);
    EXPECT_EQ(root->fade->animation.duration, 0);
    root->finishFade();
    EXPECT_EQ(mode(), (Mode{false, false, true, 0}));
}

TEST_F(LayoutTest, ReduceMotionFromTheServicesToo) {
    auto r = std::make_shared<fakes::FakeShellView>();
    // The fourth service value is the reduce-motion flag. The new view's own flag is not set here,
    // so the zero durations below have to come from the services.
    auto made = DesktopShell::create({loop, settings, sheets, true}, window, web, r, browser, folder, captures);
    // The page's messages now go to this shell.
    messages->shell = made;
    post(studioLayout());
    ASSERT_TRUE(made->studio());
    made->showBrowser();
    answerScripts();
    // The page is shared with the fixture's shell but the view is not, so the fade has to be
    // looked for on r and not on root.
    ASSERT_TRUE(r->fade);
    EXPECT_EQ(r->fade->animation.duration, 0);
    EXPECT_EQ(r->placements.back().animation.duration, 0);
}

TEST_F(LayoutTest, AReportOutsideTheStudioSwitchesToTheCanvasWithoutAFade) {
    enterStudio();
    openBrowser();
    root->progressFade(1);
    // Only the path differs from a studio report, and that alone takes the shell out of the
    // studio.
    post(withValue(studioLayout(), "path", "/projects"));
    EXPECT_EQ(mode(), (Mode{false, false, true, 0}));
    // Answers to scripts sent earlier or during the exit arrive after the panel is hidden, and
    // must not start a fade.
    answerScripts();
    EXPECT_FALSE(root->fade);
    EXPECT_GE(browser->suspends, 1);
}

TEST_F(LayoutTest, ClassScriptsNeedTheWorkspaceView) {
    enterStudio();
    web.reset();  // the shell holds the view weakly
    shell->showBrowser();
    shell->showCanvas();
    // With the page gone there is nobody to answer the class script, and the fade depends on that
    // answer.
    EXPECT_FALSE(root->fade);
}

TEST_F(LayoutTest, CompletionsAfterTheShellIsGoneDoNothing) {
    enterStudio();
    shell->showBrowser();
    answerScripts();
    // The root view outlives the shell and still holds the fade's completion, so that callback
    // must notice that its shell is gone before using it.
    shell.reset();
    root->finishFade();
    EXPECT_EQ(count(kAddClass), 0);
}

// ---------------------------------------------------------------------------------------------
// Cover

TEST_F(LayoutTest, CoverChangesTextUntilTheFirstCommitThenIsGoneForGood) {
    shell->startupFailed();
    EXPECT_EQ(root->coverText, "Couldn’t open your workspace. Use View → Reload Vantu to try again.");
    shell->startupLoading();
    EXPECT_EQ(root->coverText, "Opening your workspace…");
    shell->finishStartup();
    EXPECT_FALSE(root->hasCover());
    // Repeating the call is harmless: the cover is removed once, and a later failure does not
    // bring it back.
    shell->finishStartup();
    shell->startupFailed();
    EXPECT_FALSE(root->hasCover());
    EXPECT_EQ(root->coverRemovals, 1);
}

// ---------------------------------------------------------------------------------------------
// Window commands

TEST_F(LayoutTest, WorkspaceZoomStaysWithinItsBounds) {
    struct Case {
        double from;
        double step;
        double to;
    };
    // Steps that would pass a limit land on it: 1.95 + 0.1 gives 2.0 and 0.65 - 0.1 gives 0.6. At
    // a limit, a further step outward changes nothing.
    for (const auto& c :
         std::vector<Case>{{1.95, 0.1, 2.0}, {2.0, 0.1, 2.0}, {0.65, -0.1, 0.6}, {0.6, -0.1, 0.6}, {1.0, 0.1, 1.1}}) {
        SCOPED_TRACE(c.from);
        web->zoom = c.from;
        shell->zoom(c.step);
        // Steps of 0.1 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(web->zoom, c.to, 1e-9);
    }
    web->zoom = 1.7;
    shell->resetZoom();
    EXPECT_EQ(web->zoom, 1.0);
}

TEST_F(LayoutTest, CommandsActOnTheBrowserOnlyWhileItIsShownInTheStudio) {
    enterStudio();
    shell->zoom(0.1);
    shell->reload();
    shell->closeTabOrWindow();
    EXPECT_TRUE(browser->zooms.empty());
    EXPECT_EQ(web->originReloads, 1);
    EXPECT_EQ(window->closeRequests, 1);

    openBrowser();
    // The first half left the page at about 1.1. Starting again from 1.0 lets the check below show
    // that the browser's zoom step did not reach the page.
    web->zoom = 1.0;
    shell->zoom(0.1);
    shell->resetZoom();
    shell->reload();
    shell->closeTabOrWindow();
    EXPECT_EQ(browser->zooms, (std::vector<double>{0.1}));
    EXPECT_EQ(browser->zoomResets, 1);
    EXPECT_EQ(browser->reloads, 1);
    EXPECT_EQ(browser->closes, 1);
    EXPECT_EQ(web->zoom, 1.0);
    // These counts still stand at 1 from the first half, so neither the reload nor the close
    // reached the page or the window.
    EXPECT_EQ(web->originReloads, 1);
    EXPECT_EQ(window->closeRequests, 1);
}

TEST_F(LayoutTest, BrowserCommandsShowTheBrowserFirstAndSettingsTheCanvas) {
    shell->newBrowserTab();
    shell->focusAddress();
    shell->openSettings();
    EXPECT_EQ(browser->newTabs + browser->focuses, 0);
    EXPECT_TRUE(callsFor("lumaform-native-command").empty());

    enterStudio();
    shell->newBrowserTab();
    EXPECT_TRUE(shell->browserActive());
    EXPECT_EQ(browser->newTabs, 1);
    // The browser is already active here, so this goes straight to the address field without
    // another switch.
    shell->focusAddress();
    EXPECT_EQ(browser->focuses, 1);

    // Opening the browser sent the page a show-canvas command. Dropping it leaves the settings
    // command as the one expected entry.
    web->calls.clear();
    shell->openSettings();
    EXPECT_FALSE(shell->browserActive());
    auto commands = callsFor("lumaform-native-command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].arguments, (json{{"action", "settings"}}));
}

// ---------------------------------------------------------------------------------------------
// Timing curve

TEST(TimingCurveTest, EasesOutAlongTheBezierAndIsTotal) {
    const platform::TimingCurve curve = DesktopShell::timingCurve;
    // The ends are compared exactly, since a fade has to land on precisely 0 or 1. Times outside
    // that range are clamped to the nearer end, and NaN gives 0.
    EXPECT_EQ(curve.at(0), 0);
    EXPECT_EQ(curve.at(1), 1);
    EXPECT_EQ(curve.at(-3), 0);
    EXPECT_EQ(curve.at(7), 1);
    EXPECT_EQ(curve.at(std::nan("")), 0);
    // A strong ease-out: most of the way done early, never overshooting, always rising.
    EXPECT_GT(curve.at(0.25), 0.75);
    double last = 0;
    for (int i = 1; i <= 100; ++i) {
        const double y = curve.at(i / 100.0);
        // The tiny margin allows for rounding in the curve's evaluation between neighbouring
        // samples, not for a real dip.
        EXPECT_GE(y, last - 1e-12);
        EXPECT_LE(y, 1.0 + 1e-12);
        last = y;
    }
    // The linear curve is the identity.
    const platform::TimingCurve linear{0, 0, 1, 1};
    // With control points 0, 0 and 1, 1 the x and y polynomials are identical, so the result
    // equals the input apart from the error in solving for the parameter.
    for (double t : {0.1, 0.5, 0.9}) EXPECT_NEAR(linear.at(t), t, 1e-6);
    // Against a point worked out by hand: the curve's parameter 0.5 gives x 0.2975 and y 0.875.
    EXPECT_NEAR(curve.at(0.2975), 0.875, 1e-6);
}

}  // namespace
}  // namespace vantu::shell::test
