// The review of unsaved editor work: its order, its alerts, its identity and its gates.

#include "editors/EditorReview.h"

#include <map>

#include <gtest/gtest.h>

#include "common/Configuration.h"
#include "fakes/FakeApplication.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSheetPresenter.h"

namespace vantu::editors {
namespace {

using fakes::FakeWebView;
using fakes::FakeWindow;
using nlohmann::json;

constexpr const char* kEditor = "https://workspace.vantu.example/editor?id=abcdefghijklmnop1234&version=3";

class EditorReviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        ASSERT_FALSE(common::installConfiguration(config));
        review = EditorReview::create({application, loop, sheets});
        review->onDefaultParent = [this] { return mainWindow; };
        review->mainWindow = mainWindow;
        review->onPageName = [this](const platform::WebView& view) {
            auto it = names.find(&view);
            return it == names.end() ? std::string() : it->second;
        };
    }

    std::shared_ptr<FakeWebView> page(std::optional<std::string> url = kEditor) {
        auto view = std::make_shared<FakeWebView>();
        view->currentURL = std::move(url);
        views.push_back(view);
        return view;
    }

    static void answer(FakeWebView& view, std::optional<json> value) {
        ASSERT_EQ(view.pendingEvaluations.size(), 1u) << "the page was not asked";
        auto done = std::move(view.pendingEvaluations[0]);
        view.pendingEvaluations.clear();
        done({std::move(value), std::nullopt});
    }
    static json state(bool dirty, bool blocked) { return {{"dirty", dirty}, {"blocked", blocked}}; }

    // Starts a review over `pages`; the verdict lands in `verdicts`.
    void start(std::vector<std::shared_ptr<FakeWebView>> pages,
               EditorReview::Purpose purpose = EditorReview::reloadPurpose,
               std::shared_ptr<platform::Window> parent = nullptr) {
        EditorReview::Pages weak(pages.begin(), pages.end());
        review->reviewEditors(weak, purpose, parent, [this](bool approved) { verdicts.push_back(approved); });
    }

    // What the quit gate does with a quit over `pages`; an answer it gives later joins `quitAnswers`.
    enum class Gate { quits, stays, holds };
    Gate requestQuit(EditorReview::Pages pages) {
        const auto before = quitAnswers.size();
        review->reviewQuit(std::move(pages), [this](bool quit) { quitAnswers.push_back(quit); });
        if (quitAnswers.size() == before) return Gate::holds;
        const bool quit = quitAnswers.back();
        quitAnswers.pop_back();
        return quit ? Gate::quits : Gate::stays;
    }

    fakes::FakeApplication application;
    fakes::FakeMainLoop loop;
    fakes::FakeSheetPresenter sheets;
    std::shared_ptr<FakeWindow> mainWindow = std::make_shared<FakeWindow>();
    std::shared_ptr<EditorReview> review;
    std::vector<std::shared_ptr<FakeWebView>> views;
    std::vector<bool> verdicts;
    std::vector<bool> quitAnswers;
    // What the windows showing the pages are called.
    std::map<const platform::WebView*, std::string> names;
};

TEST_F(EditorReviewTest, AlertTextsFollowThePurpose) {
    auto dirty = EditorReview::dirtyAlert(EditorReview::closePurpose, {"Story draft"});
    EXPECT_EQ(dirty.message, "Close without saving?");
    EXPECT_EQ(dirty.buttons, (std::vector<std::string>{"Keep editing", "Close without saving"}));
    EXPECT_EQ(dirty.cancelButton, 0);

    // Each busy alert ends with its own sentence, written out rather than made from a button title.
    struct Case {
        EditorReview::Purpose purpose;
        const char* dirtyTitle;
        const char* blockedEnd;
    };
    const Case cases[] = {
        {EditorReview::closePurpose, "Close without saving?", "before closing the window."},
        {EditorReview::reloadPurpose, "Reload without saving?", "before reloading."},
        {EditorReview::leavePurpose, "Leave without saving?", "before leaving this page."},
        {EditorReview::quitPurpose, "Quit Vantu without saving?", "before quitting Vantu."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dirtyTitle);
        EXPECT_EQ(EditorReview::dirtyAlert(c.purpose, {"A", "B"}).message, c.dirtyTitle);
        auto blocked = EditorReview::blockedAlert(c.purpose);
        EXPECT_EQ(blocked.message, "Finish the active editor operation");
        EXPECT_EQ(
            blocked.informativeText,
            std::string("Finish, stop or recover the current export, subtitle save or Agent turn ") + c.blockedEnd);
        EXPECT_EQ(blocked.buttons, (std::vector<std::string>{"Keep editing"}));
    }
}

TEST_F(EditorReviewTest, TheDirtyAlertNamesTheWindowsHoldingUnsavedWork) {
    struct Case {
        std::vector<std::string> windows;
        const char* body;
    };
    const Case cases[] = {
        {{"Story draft"},
         "“Story draft” has unsaved edit or subtitle changes. They will be discarded. Saved work stays in your "
         "library."},
        {{"Story draft", "Trailer"},
         "2 windows have unsaved edit or subtitle changes: “Story draft”, “Trailer”. They will be discarded. "
         "Saved work stays in your library."},
        {{"A", "B", "A (2)"},
         "3 windows have unsaved edit or subtitle changes: “A”, “B”, “A (2)”. They will be discarded. Saved "
         "work stays in your library."},
        {{""},
         "“Untitled window” has unsaved edit or subtitle changes. They will be discarded. Saved work stays in "
         "your library."},
        {{"Story draft", ""},
         "2 windows have unsaved edit or subtitle changes: “Story draft”, “Untitled window”. They will be "
         "discarded. Saved work stays in your library."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(EditorReview::dirtyAlert(EditorReview::quitPurpose, c.windows).informativeText, c.body);
    }
}

TEST_F(EditorReviewTest, PagesAreAskedOneAfterAnotherAndDirtyOnesAreCounted) {
    auto a = page(), b = page(), outside = page("https://outside.example/"), blank = page(std::nullopt), c = page();
    names = {{a.get(), "Story draft"}, {b.get(), "Clean"}, {c.get(), "Trailer"}};
    start({a, outside, b, blank, c}, EditorReview::reloadPurpose);
    // Only the first page is asked until it answers.
    EXPECT_EQ(a->evaluated.size(), 1u);
    EXPECT_TRUE(b->evaluated.empty());
    answer(*a, state(true, false));
    answer(*b, state(false, false));
    // Pages with nothing to lose are never asked.
    EXPECT_TRUE(outside->evaluated.empty());
    EXPECT_TRUE(blank->evaluated.empty());
    // An answer that cannot be read counts as unsaved work.
    answer(*c, json("nonsense"));
    const auto* sheet = sheets.attached(*mainWindow);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alert.message, "Reload without saving?");
    // The dirty ones are named, in the order they were asked.
    EXPECT_EQ(sheet->alert.informativeText.rfind("2 windows have unsaved edit or subtitle changes: “Story draft”, "
                                                 "“Trailer”.",
                                                 0),
              0u)
        << sheet->alert.informativeText;
    EXPECT_TRUE(review->editorReviewInFlight());
    sheets.press(*mainWindow, 1);
    EXPECT_EQ(verdicts, std::vector<bool>{true});
    EXPECT_FALSE(review->editorReviewInFlight());
}

TEST_F(EditorReviewTest, VerdictsOfTheDirtyAlertAndCleanPages) {
    struct Case {
        const char* name;
        json answer;
        std::optional<int> button;
        bool approved;
    };
    const Case cases[] = {
        {"clean goes ahead without asking", state(false, false), std::nullopt, true},
        {"keep editing refuses", state(true, false), 0, false},
        {"without saving goes ahead", state(true, false), 1, true},
        {"a sheet the system ended refuses", state(true, false), platform::AlertResponse::dismissed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        verdicts.clear();
        auto view = page();
        start({view});
        answer(*view, c.answer);
        if (c.button) {
            ASSERT_TRUE(sheets.attached(*mainWindow));
            sheets.press(*mainWindow, *c.button);
        }
        EXPECT_FALSE(sheets.hasSheet(*mainWindow));
        EXPECT_EQ(verdicts, std::vector<bool>{c.approved});
    }
}

TEST_F(EditorReviewTest, ABlockedPageEndsTheReviewEvenAfterDirtyOnes) {
    auto a = page(), b = page(), c = page();
    auto panel = std::make_shared<FakeWindow>();
    start({a, b, c}, EditorReview::quitPurpose, panel);
    answer(*a, state(true, false));
    answer(*b, state(true, true));
    // The rest is not asked and only the blocked alert shows, on the named parent.
    EXPECT_TRUE(c->evaluated.empty());
    ASSERT_EQ(sheets.queue.size(), 1u);
    EXPECT_EQ(sheets.queue[0].window, panel.get());
    EXPECT_EQ(sheets.queue[0].alert.message, "Finish the active editor operation");
    sheets.press(*panel, 0);
    EXPECT_EQ(verdicts, std::vector<bool>{false});
}

TEST_F(EditorReviewTest, OneReviewAtATimeAndLateAnswersAreIgnored) {
    auto a = page(), b = page();
    start({a});
    start({b});
    // The second is refused at once and asks nothing.
    EXPECT_EQ(verdicts, std::vector<bool>{false});
    EXPECT_TRUE(b->evaluated.empty());
    answer(*a, state(false, false));
    EXPECT_EQ(verdicts, (std::vector<bool>{false, true}));
}

TEST_F(EditorReviewTest, APageThatNeverAnswersCountsAsDirtyAfterTheBoundedWait) {
    auto silent = page(), next = page();
    names = {{silent.get(), "Silent"}};
    start({silent, next}, EditorReview::closePurpose);
    loop.advance(EditorReview::answerTimeout - std::chrono::milliseconds(1));
    EXPECT_TRUE(next->evaluated.empty());
    loop.advance(std::chrono::milliseconds(1));
    answer(*next, state(false, false));
    const auto* sheet = sheets.attached(*mainWindow);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alert.informativeText.rfind("“Silent” has unsaved", 0), 0u) << sheet->alert.informativeText;
    // The silent page's late answer changes nothing, even a blocked one.
    answer(*silent, state(true, true));
    EXPECT_EQ(sheets.queue.size(), 1u);
    sheets.press(*mainWindow, 0);
    EXPECT_EQ(verdicts, std::vector<bool>{false});
    // An answer in time leaves no timer behind.
    start({next});
    answer(*next, state(false, false));
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(EditorReviewTest, ClosingTakesTwoRequestsAroundAnApprovedReview) {
    auto window = std::make_shared<FakeWindow>();
    window->visible = true;
    auto view = page();
    window->onCloseRequest = [&] { return review->windowShouldClose(window, view); };

    window->performClose();
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(review->closingWindows.count(window.get()));
    // A second click while the page is asked does nothing more.
    window->performClose();
    EXPECT_EQ(view->evaluated.size(), 1u);
    answer(*view, state(true, false));
    // The question is the closing window's, whichever window is in front.
    EXPECT_FALSE(sheets.hasSheet(*mainWindow));
    sheets.press(*window, 1);
    EXPECT_TRUE(review->approvedClosures.count(window.get()));
    EXPECT_FALSE(review->closingWindows.count(window.get()));
    // The close is asked again on the next turn and passes once.
    loop.runPending();
    EXPECT_FALSE(window->visible);
    EXPECT_TRUE(review->approvedClosures.empty());
    EXPECT_EQ(window->closeRequests, 3);
}

TEST_F(EditorReviewTest, ACloseThatIsRefusedLeavesTheWindowOpenAndIdle) {
    auto window = std::make_shared<FakeWindow>();
    window->visible = true;
    auto view = page();
    window->onCloseRequest = [&] { return review->windowShouldClose(window, view); };
    window->performClose();
    answer(*view, state(false, true));
    sheets.press(*window, 0);
    loop.runPending();
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(review->closingWindows.empty());
    EXPECT_TRUE(review->approvedClosures.empty());

    // While another review runs, a close is refused without a word.
    auto other = page();
    start({other});
    window->performClose();
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(review->closingWindows.empty());
    EXPECT_TRUE(view->pendingEvaluations.empty());
    // A window without a page closes at once.
    EXPECT_TRUE(review->windowShouldClose(window, std::weak_ptr<platform::WebView>()));
}

TEST_F(EditorReviewTest, QuitAnswers) {
    // No page: at once.
    EXPECT_EQ(requestQuit({}), Gate::quits);
    EXPECT_TRUE(application.panelSpecs.empty());

    auto workspace = page("https://workspace.vantu.example/desktop"), editor = page();
    EXPECT_EQ(requestQuit({workspace, editor}), Gate::holds);
    ASSERT_EQ(application.panelSpecs.size(), 1u);
    const auto& description = application.panelSpecs[0];
    EXPECT_EQ(description.title, "Reviewing open editors");
    EXPECT_EQ(description.contentSize, (platform::Size{460, 150}));
    EXPECT_EQ(description.label,
              "Checking unsaved edits and active operations. Your windows stay open while you review.");
    EXPECT_EQ(description.button, "Keep editing");
    auto panel = application.panels.at(0).lock();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->visible);
    // The panel belongs to the main window, centred on it, and the main window comes forward.
    EXPECT_EQ(panel->owner, mainWindow.get());
    EXPECT_EQ(mainWindow->presentCount, 1);
    EXPECT_EQ(panel->centerCount, 1);
    // A second quit while the panel is up is cancelled; so is a review.
    EXPECT_EQ(requestQuit({workspace}), Gate::stays);
    // The pages are asked once the panel is up.
    EXPECT_TRUE(workspace->evaluated.empty());
    loop.runPending();
    answer(*workspace, state(false, false));
    EXPECT_TRUE(panel->visible);
    answer(*editor, state(true, false));
    // The alert is the main window's too, and the panel gives way to it: never the two at once.
    EXPECT_FALSE(sheets.hasSheet(*panel));
    ASSERT_TRUE(sheets.attached(*mainWindow));
    EXPECT_EQ(sheets.attached(*mainWindow)->alert.message, "Quit Vantu without saving?");
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(review->terminationReviewPending);
    sheets.press(*mainWindow, 1);
    EXPECT_EQ(quitAnswers, std::vector<bool>{true});
    EXPECT_FALSE(review->terminationReviewPending);
    EXPECT_FALSE(review->quitReviewWindow);
    EXPECT_FALSE(panel->visible);
    panel.reset();
    // Released on the next turn, out of the panel's own callbacks.
    loop.runPending();
    EXPECT_TRUE(application.panels.at(0).expired());
}

TEST_F(EditorReviewTest, QuitWhileAReviewRunsIsCancelled) {
    auto a = page();
    start({a});
    EXPECT_EQ(requestQuit({a}), Gate::stays);
    EXPECT_TRUE(application.panelSpecs.empty());
}

TEST_F(EditorReviewTest, CancellingThePanelKeepsTheApplicationAndIgnoresLateAnswers) {
    auto editor = page();
    ASSERT_EQ(requestQuit({editor}), Gate::holds);
    loop.runPending();
    application.cancelPanel();
    EXPECT_EQ(quitAnswers, std::vector<bool>{false});
    EXPECT_FALSE(review->terminationReviewPending);
    EXPECT_FALSE(review->editorReviewInFlight());
    answer(*editor, state(true, false));
    EXPECT_TRUE(sheets.queue.empty());
    // The next quit starts afresh, and its dirty alert is ended with it.
    ASSERT_EQ(requestQuit({editor}), Gate::holds);
    loop.runPending();
    answer(*editor, state(true, false));
    ASSERT_TRUE(sheets.attached(*mainWindow));
    application.cancelPanel();
    EXPECT_FALSE(sheets.hasSheet(*mainWindow));
    EXPECT_EQ(quitAnswers, (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace vantu::editors
