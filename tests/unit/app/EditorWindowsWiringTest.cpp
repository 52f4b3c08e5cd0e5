// The editor windows as the launch wires them: its web views ask for them, and Reload and Quit review them.

#include <gtest/gtest.h>

#include "LaunchedApp.h"

namespace vantu::app {
namespace {

using fakes::FakeWebView;
using fakes::FakeWindow;
using nlohmann::json;

constexpr const char* kEditor = "https://workspace.vantu.example/editor?id=abcdefghijklmnop1234&version=3";

class EditorWindowsWiringTest : public test::LaunchedApp {
protected:
    // An editor window opened by the workspace's main frame, showing its page.
    std::pair<FakeWindow*, FakeWebView*> openEditor() {
        platform::NavigationAction action;
        action.url = kEditor;
        action.sourceFrame = platform::FrameOrigin{true, "https://workspace.vantu.example/studio", "https",
                                                   "workspace.vantu.example", 0};
        workspace().userInput();
        auto view = workspace().createWebView(action);
        EXPECT_TRUE(view);
        auto* fake = static_cast<FakeWebView*>(view.get());
        fake->currentURL = kEditor;
        auto* window = static_cast<FakeWindow*>(composed->popups->popupWindows.back().window.get());
        fake->hostWindow = window;
        return {window, fake};
    }

    static void answer(FakeWebView& view, bool dirty, bool blocked = false) {
        ASSERT_EQ(view.pendingEvaluations.size(), 1u) << "the page was not asked";
        auto done = std::move(view.pendingEvaluations[0]);
        view.pendingEvaluations.clear();
        done({json{{"dirty", dirty}, {"blocked", blocked}}, std::nullopt});
    }
};

// A click handler calling window.open in a loop: its person's input answers one request, whatever
// it shows, and refused requests spend nothing.
TEST_F(EditorWindowsWiringTest, OnePersonsInputAnswersOneNewWindowRequest) {
    auto request = [](std::string url, bool fromMainFrame = true) {
        platform::NavigationAction action;
        action.url = std::move(url);
        action.userGesture = true;
        action.sourceFrame = platform::FrameOrigin{fromMainFrame, "https://workspace.vantu.example/studio", "https",
                                                   "workspace.vantu.example", 0};
        return action;
    };
    // The engine's gesture alone, with no input seen in the view, opens nothing.
    EXPECT_FALSE(workspace().createWebView(request(kEditor)));
    EXPECT_TRUE(composed->popups->popupWindows.empty());

    workspace().userInput();
    // An embedded frame's editor request is refused without spending the input.
    EXPECT_FALSE(workspace().createWebView(request(kEditor, false)));
    EXPECT_TRUE(workspace().createWebView(request(kEditor)));
    EXPECT_FALSE(workspace().createWebView(request(kEditor)));
    EXPECT_FALSE(workspace().createWebView(request("https://outside.example/a")));
    EXPECT_EQ(composed->popups->popupWindows.size(), 1u);
    EXPECT_TRUE(desktop.opened.empty());

    // The next input opens an outside address, once.
    workspace().userInput();
    EXPECT_FALSE(workspace().createWebView(request("https://outside.example/b")));
    EXPECT_FALSE(workspace().createWebView(request("https://outside.example/c")));
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://outside.example/b"});

    // With three editors open, one input shows the limit alert once.
    for (int i = 0; i < 2; ++i) {
        workspace().userInput();
        EXPECT_TRUE(workspace().createWebView(request(kEditor)));
    }
    const int alerts = sheets.presented;
    workspace().userInput();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(workspace().createWebView(request(kEditor)));
    EXPECT_EQ(composed->popups->popupWindows.size(), 3u);
    EXPECT_EQ(sheets.presented, alerts + 1);
}

TEST_F(EditorWindowsWiringTest, AnEditorWindowsViewGetsTheDelegateDutiesAndKeepsItsRedirects) {
    auto [window, view] = openEditor();
    EXPECT_EQ(view->delegate(), composed->navigation);
    // The production-root redirect of its main frame stays in the editor window, once its page
    // says it holds nothing unsaved.
    platform::NavigationAction root;
    root.url = "https://workspace.vantu.example/";
    EXPECT_EQ(view->decideNavigation(root), platform::NavigationDecision::allow);
    EXPECT_EQ(view->decideResponse({root.url, "text/html", true, true}), platform::ResponseDecision::ignore);
    loop.runPending();
    answer(*view, false);
    ASSERT_EQ(view->loads.size(), 1u);
    EXPECT_EQ(view->loads[0].url, "https://workspace.vantu.example/desktop");
    // A finished load of the editor window is no popup hand-off.
    view->finished();
    EXPECT_EQ(workspace().loads.size(), 1u);
}

TEST_F(EditorWindowsWiringTest, ReloadReviewsTheKeyEditorWindowOnIt) {
    auto [window, view] = openEditor();
    application.active = window;
    composed->router->reload();
    EXPECT_TRUE(workspace().pendingEvaluations.empty());
    answer(*view, true);
    const auto* sheet = sheets.attached(*window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alert.message, "Reload without saving?");
    sheets.press(*window, 0);
    EXPECT_EQ(view->originReloads, 0);

    composed->router->reload();
    answer(*view, true);
    sheets.press(*window, 1);
    EXPECT_EQ(view->originReloads, 1);
    EXPECT_EQ(workspace().originReloads, 0);
}

TEST_F(EditorWindowsWiringTest, ReloadWhileACloseReviewWaitsDoesNothing) {
    auto [window, view] = openEditor();
    window->performClose();
    ASSERT_EQ(view->pendingEvaluations.size(), 1u);
    application.active = window;
    composed->router->reload();
    EXPECT_EQ(view->evaluated.size(), 1u);
    answer(*view, false);
    loop.runPending();
    // The close went ahead; the reload never happened.
    EXPECT_TRUE(composed->popups->popupWindows.empty());
    EXPECT_EQ(view->originReloads, 0);
}

TEST_F(EditorWindowsWiringTest, QuitReviewsTheWorkspaceThenEveryWindowInOrder) {
    auto first = openEditor();
    auto second = openEditor();
    first.second->currentTitle = "Story draft";
    first.second->titleChanged();
    workspace().currentURL = "https://workspace.vantu.example/studio";
    application.gateQuit();
    // The gate holds the quit until the review answers.
    EXPECT_TRUE(application.quitAnswers.empty());
    loop.runPending();
    EXPECT_TRUE(first.second->pendingEvaluations.empty());
    answer(workspace(), false);
    EXPECT_TRUE(second.second->pendingEvaluations.empty());
    answer(*first.second, true);
    answer(*second.second, true);
    auto panel = application.panels.at(0).lock();
    ASSERT_TRUE(panel);
    // The alert is the main window's, and names the windows by their titles.
    EXPECT_FALSE(sheets.hasSheet(*panel));
    const auto* sheet = sheets.attached(mainWindow());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alert.informativeText.rfind(
                  "2 windows have unsaved edit or subtitle changes: “Story draft”, “Video Editor”.", 0),
              0u)
        << sheet->alert.informativeText;
    sheets.press(mainWindow(), 1);
    EXPECT_EQ(application.quitAnswers, std::vector<bool>{true});
}

TEST_F(EditorWindowsWiringTest, ClosingTheMainWindowRunsTheQuitReview) {
    workspace().currentURL = "https://workspace.vantu.example/studio";
    mainWindow().performClose();
    EXPECT_EQ(application.quitRequests, 1);
    // The application's quit request reaches the same gate.
    application.gateQuit();
    EXPECT_TRUE(application.quitAnswers.empty());
    EXPECT_TRUE(mainWindow().visible);
}

}  // namespace
}  // namespace vantu::app
