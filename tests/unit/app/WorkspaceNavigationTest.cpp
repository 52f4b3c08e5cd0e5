// The delegate duties of the workspace, popup and editor web views.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ComposedApp.h"
#include "common/Configuration.h"
#include "fakes/FakeApplication.h"
#include "fakes/FakeBrowserPanel.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSheetPresenter.h"
#include "navigation/NavigationPolicy.h"
#include "page/PageScripts.h"

namespace vantu::app {
namespace {

using fakes::FakeWebView;
using fakes::FakeWindow;
using platform::NavigationAction;
using platform::NavigationDecision;
using platform::NavigationType;
using platform::PermissionDecision;
using platform::ResponseDecision;

// Serves both as the configured origin and, with its trailing slash, as the address of the
// production root.
constexpr const char* kOrigin = "https://workspace.vantu.example/";

// Records which window each file dialog was asked for.
class Desktop : public fakes::FakeDesktop {
public:
    void chooseSaveLocation(platform::Window* parent, const SaveOptions& options,
                            std::function<void(std::optional<std::string>)> done) override {
        // Noted before forwarding, so entry n here belongs to request n in the base fake's
        // saveRequests. The base keeps the callback for the test to answer through pendingSave.
        saveParents.push_back(parent);
        FakeDesktop::chooseSaveLocation(parent, options, std::move(done));
    }
    void chooseFiles(platform::Window* parent, const OpenOptions& options,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        openParents.push_back(parent);
        FakeDesktop::chooseFiles(parent, options, std::move(done));
    }
    // Borrowed pointers, meant only for comparing with the fixture's windows.
    std::vector<platform::Window*> saveParents;
    std::vector<platform::Window*> openParents;
};

// A download the test drives by hand: the app sets the inherited callbacks when it is told of the
// download, and the test then calls them in the engine's place.
class Download : public platform::Download {
public:
    std::string suggestedFilename() const override { return suggested; }
    std::optional<std::string> sourceURL() const override { return std::nullopt; }
    platform::WebView* webView() const override { return view; }
    void cancel() override { ++cancels; }
    std::string suggested;
    // Stays null in the tests below, so the window for the save panel has to come from the view
    // that reported the download.
    platform::WebView* view = nullptr;
    int cancels = 0;
};

// Composes the app over fakes and launches it, leaving a workspace view and a main window owned by
// the fake application. The popup and its window are made here and are unknown to the app until a
// test adds them to composed->popups.
class WorkspaceNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = kOrigin;
        config.authenticationHosts = {"auth.signin.example"};
        // A result that tests true means failure. The configuration goes in before the app is
        // composed, and a failed ASSERT in SetUp keeps the test body from running.
        ASSERT_FALSE(common::installConfiguration(config));
        // Filled by position, so the order must match the members of Services. The app works on
        // the fixture's own fakes, which is how the tests can see what it did.
        test::ComposedApp::Services services{application, loop,  settings, sheets,  desktop,
                                             http,        "1.0", nullptr,  nullptr, nullptr};
        composed = std::make_unique<test::ComposedApp>(std::move(services));
        application.onStartup();
        // The launch finishes its queued work here, so that the loads cleared next include all it
        // has asked for and tests count from zero.
        loop.runPending();
        workspace().loads.clear();
        popupWindow->title_ = "Popup";
        // A plain pointer; popup is declared after popupWindow and so is destroyed first.
        popup->hostWindow = popupWindow.get();
    }

    // The workspace is the first view the launch creates. at() throws if there is none, and the
    // fixture's popup never appears in this list.
    FakeWebView& workspace() { return *application.webViews.at(0); }
    FakeWindow& mainWindow() { return *application.windows.at(0); }
    fakes::FakeShellView& cover() { return *application.shellView; }

    // An empty mainFrame means the engine did not say which frame the action is for; true is the
    // main frame and false an embedded one.
    static NavigationAction action(std::string url, NavigationType type = NavigationType::other,
                                   std::optional<bool> mainFrame = std::nullopt) {
        NavigationAction a;
        a.url = std::move(url);
        a.type = type;
        a.targetIsMainFrame = mainFrame;
        return a;
    }

    // Goes through the callback the app set on the workspace view. The popup has none set by the
    // fixture, so its tests call composed->navigation with the view as an argument.
    NavigationDecision decide(const NavigationAction& a) { return workspace().decideNavigation(a); }

    // A response that cannot be shown also gets a zip type, so that the two fields never
    // contradict each other.
    static platform::NavigationResponse response(std::string url, bool mainFrame, bool canShow = true) {
        return {std::move(url), canShow ? "text/html" : "application/zip", canShow, mainFrame};
    }

    // Runs the loop's next turns, where the review asks `page` whether it holds unsaved work, and
    // gives the page's answer.
    void reviewAnswers(FakeWebView& page, bool dirty) {
        // Call this after the decision and before running the loop: a question already asked would
        // be wiped here and the check below would fail. The ASSERTs leave only this helper, not
        // the calling test.
        page.evaluated.clear();
        page.pendingEvaluations.clear();
        loop.runPending();
        ASSERT_EQ(page.evaluated, std::vector<std::string>{page::scripts().editorState}) << "the page was not asked";
        // Moved out before the list is cleared, which would destroy it, and called last, because
        // the answer may set off new evaluations in the same page.
        auto done = std::move(page.pendingEvaluations.back());
        page.pendingEvaluations.clear();
        // The second element is the error, empty here because the script succeeded. Only dirty
        // varies; blocked stays false in these tests.
        done({nlohmann::json{{"dirty", dirty}, {"blocked", false}}, std::nullopt});
    }

    fakes::FakeApplication application;
    fakes::FakeMainLoop loop;
    fakes::FakeSettingsStore settings;
    fakes::FakeSheetPresenter sheets;
    Desktop desktop;
    fakes::FakeHttpClient http;
    // Declared after the fakes, so that it is destroyed before the objects it works on.
    std::unique_ptr<test::ComposedApp> composed;
    std::shared_ptr<FakeWindow> popupWindow = std::make_shared<FakeWindow>();
    // Shared, because some tests also put it in the app's popup list; the fixture's copy keeps it
    // readable after the app has let go.
    std::shared_ptr<FakeWebView> popup = std::make_shared<FakeWebView>();
};

// ---------------------------------------------------------------------------------------------
// Navigation actions

TEST_F(WorkspaceNavigationTest, NavigationActionsFollowTheRulesWithTheFrameKnownOrNot) {
    constexpr auto link = NavigationType::linkActivated;
    constexpr auto script = NavigationType::other;
    struct Case {
        const char* name;
        std::string url;
        NavigationType type;
        std::optional<bool> mainFrame;
        NavigationDecision decision;
        bool opened;
        // Last and true by default, so only the rows about a script clicking a link need to set
        // it. Rows of type other keep the gesture and still open nothing: the gesture alone does
        // not make a link click.
        bool gesture = true;
    };
    const std::string outside = "https://outside.example/page";
    // The frame often decides. An outside page reached by script is cancelled when the main frame
    // is named, allowed in a subframe, and allowed when the frame is unknown, since the response
    // can still stop it. Plain HTTP, credentials, mail and file addresses are cancelled even with
    // the frame unknown. The pricing page is on the workspace's host, yet a real click on it opens
    // the default browser.
    const std::vector<Case> cases{
        {"no URL", "", link, true, NavigationDecision::cancel, false},
        {"subframe to an outside site", outside, script, false, NavigationDecision::allow, false},
        {"subframe to plain HTTP", "http://outside.example/", script, false, NavigationDecision::allow, false},
        {"production page", "https://workspace.vantu.example/studio", script, true, NavigationDecision::allow, false},
        {"production page, frame unknown", "https://workspace.vantu.example/studio", script, std::nullopt,
         NavigationDecision::allow, false},
        {"about:blank", "about:blank", script, std::nullopt, NavigationDecision::allow, false},
        {"outside link click", outside, link, std::nullopt, NavigationDecision::cancel, true},
        {"outside by script, main frame", outside, script, true, NavigationDecision::cancel, false},
        {"outside by script, frame unknown: judged at the response", outside, script, std::nullopt,
         NavigationDecision::allow, false},
        {"outside form, frame unknown", outside, NavigationType::formSubmitted, std::nullopt, NavigationDecision::allow,
         false},
        {"plain HTTP click", "http://workspace.vantu.example/studio", link, std::nullopt, NavigationDecision::cancel,
         false},
        {"plain HTTP by script, frame unknown", "http://outside.example/", script, std::nullopt,
         NavigationDecision::cancel, false},
        {"credentials in the address", "https://user:pw@outside.example/", script, std::nullopt,
         NavigationDecision::cancel, false},
        {"mail link", "mailto:team@vantu.example", link, std::nullopt, NavigationDecision::cancel, true},
        {"mail by script", "mailto:team@vantu.example", script, std::nullopt, NavigationDecision::cancel, false},
        {"file by script", "file:///etc/passwd", script, std::nullopt, NavigationDecision::cancel, false},
        {"data document, frame unknown", "data:text/html,hi", script, std::nullopt, NavigationDecision::allow, false},
        {"data document, main frame", "data:text/html,hi", script, true, NavigationDecision::cancel, false},
        {"pricing click", "https://workspace.vantu.example/pricing", link, std::nullopt, NavigationDecision::cancel,
         true},
        {"pricing by script, frame unknown", "https://workspace.vantu.example/pricing", script, std::nullopt,
         NavigationDecision::allow, false},
        // A script's click on a link is a link activation without a gesture.
        {"outside link clicked by script, frame unknown", outside, link, std::nullopt, NavigationDecision::allow, false,
         false},
        {"outside link clicked by script, main frame", outside, link, true, NavigationDecision::cancel, false, false},
        {"mail link clicked by script", "mailto:team@vantu.example", link, std::nullopt, NavigationDecision::cancel,
         false, false},
        {"pricing clicked by script", "https://workspace.vantu.example/pricing", link, std::nullopt,
         NavigationDecision::allow, false, false},
        // What only the main frame may do is decided where the engine names it: at the response.
        {"production root, frame unknown", kOrigin, script, std::nullopt, NavigationDecision::allow, false},
        {"production root clicked, frame unknown", kOrigin, link, std::nullopt, NavigationDecision::allow, false},
        {"sign-out, frame unknown", "https://workspace.vantu.example/sign-out", script, std::nullopt,
         NavigationDecision::allow, false},
        {"sign-in, frame unknown", "https://workspace.vantu.example/sign-in", link, std::nullopt,
         NavigationDecision::allow, false},
        {"authentication host, frame unknown", "https://auth.signin.example/authorize", script, std::nullopt,
         NavigationDecision::allow, false},
        {"production root, subframe", kOrigin, script, false, NavigationDecision::allow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.opened.clear();
        // One input pays for one open, so each row needs its own; without it the second row that
        // expects an open would fail.
        workspace().userInput();
        auto a = action(c.url, c.type, c.mainFrame);
        a.userGesture = c.gesture;
        EXPECT_EQ(decide(a), c.decision);
        // Compares the whole list, so an address that was altered or opened twice fails as well.
        EXPECT_EQ(desktop.opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    }
    // Redirects and sign-in start on a later turn, so the loop has to run before their absence
    // means anything.
    loop.runPending();
    EXPECT_TRUE(workspace().loads.empty());
    EXPECT_TRUE(http.sent.empty());  // no sign-in started
    EXPECT_TRUE(sheets.queue.empty());
}

TEST_F(WorkspaceNavigationTest, OnePersonsInputOpensAtMostOneOutsideAddress) {
    auto click = [](std::string url) {
        auto a = action(std::move(url), NavigationType::linkActivated);
        a.userGesture = true;
        return a;
    };
    // The engine's gesture flag alone, with no input seen in the view, opens nothing.
    decide(click("https://outside.example/a"));
    // Shows that the app relies on input it has seen itself and not only on the flag in the
    // action.
    EXPECT_TRUE(desktop.opened.empty());

    workspace().userInput();
    decide(click("https://outside.example/b"));
    decide(click("https://outside.example/c"));
    decide(click("mailto:team@vantu.example"));
    // The first click used up the input; the second link and the mail address after it share that
    // allowance and get nothing.
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://outside.example/b"});

    // The next input allows the next open.
    workspace().userInput();
    decide(click("mailto:team@vantu.example"));
    // The list was not cleared, so the address from the earlier input is still in front.
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://outside.example/b", "mailto:team@vantu.example"}));

    // A window asked for an outside address goes to the default browser too, and takes the same
    // open: a handler that opens one and clicks a link, either way round, opens one address.
    auto window = [](std::string url) {
        // The type stays other, as for a script asking for a window, but the gesture is set.
        auto a = action(std::move(url));
        a.userGesture = true;
        return a;
    };
    desktop.opened.clear();
    workspace().userInput();
    // A null view tells the engine that no window was made; the address went to the browser
    // instead.
    EXPECT_FALSE(workspace().createWebView(window("https://outside.example/d")));
    decide(click("mailto:team@vantu.example"));
    workspace().userInput();
    decide(click("https://outside.example/e"));
    EXPECT_FALSE(workspace().createWebView(window("https://outside.example/f")));
    // Each of the two inputs opened only what came first: the window request in one round and the
    // link in the other.
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://outside.example/d", "https://outside.example/e"}));
}

TEST_F(WorkspaceNavigationTest, AnInsideAddressToDownloadIsDownloaded) {
    auto a = action("https://workspace.vantu.example/export.zip", NavigationType::linkActivated);
    // The engine's wish to download is followed here without a gesture, for an address on the
    // workspace's own host.
    a.shouldPerformDownload = true;
    EXPECT_EQ(decide(a), NavigationDecision::download);
}

TEST_F(WorkspaceNavigationTest, SignInAddressesAreCancelledOnlyForTheMainFrameAndLoadNothing) {
    for (const char* url : {"https://workspace.vantu.example/sign-in", "https://workspace.vantu.example/sign-up",
                            "https://auth.signin.example/authorize"}) {
        SCOPED_TRACE(url);
        // With the main frame named, a script and a link are treated alike: cancelled at once,
        // with no response to wait for.
        EXPECT_EQ(decide(action(url, NavigationType::other, true)), NavigationDecision::cancel);
        EXPECT_EQ(decide(action(url, NavigationType::linkActivated, true)), NavigationDecision::cancel);
        // The main frame's document is ignored at the response; a subframe's never leaves its web process.
        EXPECT_EQ(decide(action(url, NavigationType::linkActivated)), NavigationDecision::allow);
        EXPECT_EQ(workspace().decideResponse(response(url, true)), ResponseDecision::ignore);
        // Ends the sign-in this address set off, before the loop has run and before the next
        // address is tried.
        composed->router->cancelSignIn();
    }
    loop.runPending();
    // A sign-in reaches the browser only after the server's answer and the person's press on the
    // code dialog, and neither happens here.
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(workspace().loads.empty());
}

// Only the view's own main frame redirects, and a page with unsaved work is asked first.
TEST_F(WorkspaceNavigationTest, DesktopRedirectLoadsTheWorkspaceOrTheEditorWindowItself) {
    // Hidden first, so that the check after the load proves the redirect brought the window back.
    mainWindow().visible = false;
    // An embedded frame's document at the root loads inside its frame, and nothing else happens.
    EXPECT_EQ(decide(action(kOrigin, NavigationType::linkActivated)), NavigationDecision::allow);
    EXPECT_EQ(workspace().decideResponse(response(kOrigin, false)), ResponseDecision::allow);
    // Emptied so that a question about unsaved work, wrongly put because of the embedded frame,
    // would be the only entry.
    workspace().evaluated.clear();
    loop.runPending();
    EXPECT_TRUE(workspace().loads.empty());
    EXPECT_TRUE(workspace().evaluated.empty());

    // The main frame's document is ignored; the workspace loads the desktop once its page says
    // it holds nothing unsaved.
    EXPECT_EQ(workspace().decideResponse(response(kOrigin, true)), ResponseDecision::ignore);
    EXPECT_TRUE(workspace().loads.empty());  // not from inside the engine's decision
    reviewAnswers(workspace(), false);
    ASSERT_EQ(workspace().loads.size(), 1u);
    EXPECT_EQ(workspace().loads[0].url, "https://workspace.vantu.example/desktop");
    // These are the values of a workspace load: cached data is revalidated and the limit is 45
    // seconds. The editor window's load further down has different ones.
    EXPECT_EQ(workspace().loads[0].cachePolicy, platform::CachePolicy::reloadRevalidatingCacheData);
    EXPECT_EQ(workspace().loads[0].timeout, std::chrono::seconds(45));
    EXPECT_TRUE(mainWindow().visible);

    // Where the engine names the main frame at the action stage, the same happens from there.
    EXPECT_EQ(decide(action(kOrigin, NavigationType::linkActivated, true)), NavigationDecision::cancel);
    reviewAnswers(workspace(), false);
    // Two, because the load from the response stage is still in the list.
    EXPECT_EQ(workspace().loads.size(), 2u);

    // Unsaved work: the review's question on the main window, and the load only on the person's word.
    workspace().loads.clear();
    EXPECT_EQ(workspace().decideResponse(response("https://workspace.vantu.example/sign-out", true)),
              ResponseDecision::ignore);
    reviewAnswers(workspace(), true);
    const auto* sheet = sheets.attached(mainWindow());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alert.message, "Leave without saving?");
    // Button 0 stays on the page, so the redirect is dropped and not kept for later: the next
    // attempt has to begin with a new response.
    sheets.press(mainWindow(), 0);
    EXPECT_TRUE(workspace().loads.empty());
    workspace().decideResponse(response("https://workspace.vantu.example/sign-out", true));
    reviewAnswers(workspace(), true);
    sheets.press(mainWindow(), 1);
    ASSERT_EQ(workspace().loads.size(), 1u);
    // The app adds surface=desktop to the sign-out address, so the load is not simply the address
    // the page asked for.
    EXPECT_EQ(workspace().loads[0].url, "https://workspace.vantu.example/sign-out?surface=desktop");

    // A popup's own redirect becomes a workspace load; an editor window keeps it.
    workspace().loads.clear();
    workspace().currentURL = "https://workspace.vantu.example/studio";
    EXPECT_EQ(composed->navigation->decideResponse(*popup, response("https://workspace.vantu.example/sign-out", true)),
              ResponseDecision::ignore);
    // The workspace is asked about unsaved work and not the popup, because the workspace is the
    // page that will be replaced.
    reviewAnswers(workspace(), false);
    ASSERT_EQ(workspace().loads.size(), 1u);
    EXPECT_EQ(workspace().loads[0].url, "https://workspace.vantu.example/sign-out?surface=desktop");
    EXPECT_TRUE(popup->loads.empty());

    // Editor windows are recognised by their window pointer in this set. The popup list is a
    // separate record, and the test fills in both.
    composed->popups->editorWindows.insert(popupWindow.get());
    composed->popups->popupWindows.push_back({popupWindow, popup});
    popup->currentURL = "https://workspace.vantu.example/editor?id=abcdefghijklmnop1234&version=3";
    EXPECT_EQ(composed->navigation->decideResponse(*popup, response(kOrigin, true)), ResponseDecision::ignore);
    // Now the popup itself is asked, since its own page is the one about to go.
    reviewAnswers(*popup, true);
    // The question goes on the editor window.
    ASSERT_TRUE(sheets.attached(*popupWindow));
    sheets.press(*popupWindow, 1);
    ASSERT_EQ(popup->loads.size(), 1u);
    EXPECT_EQ(popup->loads[0].url, "https://workspace.vantu.example/desktop");
    // An editor window loads with the protocol's default caching and 60 seconds, unlike the 45
    // seconds and revalidation of the workspace.
    EXPECT_EQ(popup->loads[0].cachePolicy, platform::CachePolicy::protocolDefault);
    EXPECT_EQ(popup->loads[0].timeout, std::chrono::seconds(60));
    // Still the one sign-out load from before: the editor's redirect did not reach the workspace.
    EXPECT_EQ(workspace().loads.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Responses

TEST_F(WorkspaceNavigationTest, ResponsesKeepTheMainFrameInsideAndLetFramesLoad) {
    struct Case {
        const char* name;
        platform::NavigationResponse response;
        ResponseDecision decision;
    };
    // The main frame keeps only production pages that belong in the app, while a subframe may show
    // outside ones. Content the engine cannot show becomes a download in either frame, even from
    // an outside host. The pricing and data rows are the second half of the action rules, which
    // let both pass while the frame is unknown.
    const std::vector<Case> cases{
        {"main frame, production", response("https://workspace.vantu.example/studio", true), ResponseDecision::allow},
        {"main frame, outside", response("https://outside.example/", true), ResponseDecision::ignore},
        {"main frame, production kept from scripts", response("https://workspace.vantu.example/pricing", true),
         ResponseDecision::ignore},
        {"main frame, data document", response("data:text/html,hi", true), ResponseDecision::ignore},
        {"subframe, outside", response("https://outside.example/", false), ResponseDecision::allow},
        {"main frame, sign-in", response("https://workspace.vantu.example/sign-in", true), ResponseDecision::ignore},
        {"subframe, production root", response(kOrigin, false), ResponseDecision::allow},
        {"main frame, cannot show", response("https://workspace.vantu.example/a.zip", true, false),
         ResponseDecision::download},
        {"subframe, cannot show", response("https://outside.example/a.zip", false, false), ResponseDecision::download},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the immediate decision is checked. The loop is not run, so what the sign-in row
        // queues for a later turn does not happen here.
        EXPECT_EQ(workspace().decideResponse(c.response), c.decision);
    }
}

// ---------------------------------------------------------------------------------------------
// Failures, start-up cover and the content process

TEST_F(WorkspaceNavigationTest, ShowErrorIsSilentForCancelledAndInterruptedLoads) {
    struct Case {
        common::Error error;
        bool shown;
    };
    // The kind of error decides, not its number: a cancelled load is silent with code 0 and with
    // -999, while code 102 is shown because its kind is requestFailed.
    const std::vector<Case> cases{
        {{common::ErrorKind::cancelled, 0, "cancelled"}, false},
        {{common::ErrorKind::cancelled, -999, "cancelled"}, false},
        {{common::ErrorKind::loadInterrupted, 0, "Frame load interrupted."}, false},
        {{common::ErrorKind::requestFailed, 102, "Something else."}, true},
        {{common::ErrorKind::webEngine, 101, "Cannot show the URL."}, true},
        {{common::ErrorKind::cannotConnect, 0, "Could not connect to the server."}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.description);
        while (sheets.attached(mainWindow())) sheets.press(mainWindow(), 0);
        // Goes to the reporter directly, without a view or a navigation, so only the filter and
        // the wording are tested.
        composed->errors->report(ErrorKind::load, c.error);
        ASSERT_EQ(sheets.queue.size(), c.shown ? 1u : 0u);
        // A silent error leaves the queue empty, and front() below needs an entry.
        if (!c.shown) continue;
        const auto& sheet = sheets.queue.front();
        EXPECT_EQ(sheet.window, &mainWindow());
        EXPECT_EQ(sheet.alert.message, "Vantu couldn’t finish loading");
        // The error's own description follows the fixed advice, so the row with code 102 ends in
        // "Reload Vantu. Something else."
        EXPECT_EQ(sheet.alert.informativeText,
                  "Check your connection and use View → Reload Vantu. " + c.error.description);
        EXPECT_EQ(sheet.alert.buttons, (std::vector<std::string>{"OK"}));
    }
}

TEST_F(WorkspaceNavigationTest, FailureAfterFailureShowsOneAlertWithTheNewestWaitingBehindIt) {
    auto failure = [](int n) {
        return common::Error{common::ErrorKind::cannotConnect, 0, "Failure " + std::to_string(n) + "."};
    };
    // Twenty failures arrive while the first alert is still up, as when a page keeps failing with
    // nobody at the screen.
    for (int n = 1; n <= 20; ++n) workspace().failed(failure(n), "");
    // The waiting failure is not queued as a sheet; the presenter holds only the one on show.
    ASSERT_EQ(sheets.queue.size(), 1u);
    EXPECT_EQ(sheets.queue.front().alert.informativeText,
              "Check your connection and use View → Reload Vantu. Failure 1.");
    sheets.press(mainWindow(), 0);
    ASSERT_EQ(sheets.queue.size(), 1u);
    // Each new failure replaced the one waiting, so numbers 2 to 19 are never shown.
    EXPECT_EQ(sheets.queue.front().alert.informativeText,
              "Check your connection and use View → Reload Vantu. Failure 20.");
    sheets.press(mainWindow(), 0);
    EXPECT_TRUE(sheets.queue.empty());
    // Once all are answered, the next failure is shown again.
    workspace().failed(failure(21), "");
    EXPECT_EQ(sheets.queue.size(), 1u);
}

TEST_F(WorkspaceNavigationTest, TheCoverFollowsOnlyTheWorkspaceAndGoesAtTheFirstCommit) {
    workspace().failed({common::ErrorKind::loadInterrupted, 0, "Frame load interrupted."}, "");
    // An interrupted load raises no alert, yet the cover must change, or it would go on saying
    // that the workspace is opening.
    EXPECT_EQ(cover().coverText, "Couldn’t open your workspace. Use View → Reload Vantu to try again.");
    EXPECT_TRUE(sheets.queue.empty());

    workspace().provisionalStarted();
    EXPECT_EQ(cover().coverText, "Opening your workspace…");
    workspace().failed(common::URLError::cancelled(), "");
    // A cancelled load leaves the text alone, unlike the interrupted one above.
    EXPECT_EQ(cover().coverText, "Opening your workspace…");

    // Reported for the popup's view: the alert appears, but the cover speaks only for the
    // workspace.
    composed->navigation->navigationFailed(*popup,
                                           {common::ErrorKind::cannotConnect, 0, "Could not connect to the server."});
    EXPECT_EQ(cover().coverText, "Opening your workspace…");
    ASSERT_EQ(sheets.queue.size(), 1u);

    workspace().committed();
    EXPECT_FALSE(cover().hasCover());
    // After the first commit a page is on show, so a later start and failure must not cover it
    // again.
    workspace().provisionalStarted();
    workspace().failed({common::ErrorKind::cannotConnect, 0, "Could not connect to the server."}, "");
    EXPECT_FALSE(cover().hasCover());
    // One removal in all: the later events did not take the cover away a second time.
    EXPECT_EQ(cover().coverRemovals, 1);
}

TEST_F(WorkspaceNavigationTest, ReloadAfterAFailedFirstLoadTriesTheWorkspaceAgainUnderTheCover) {
    // Reload acts on the active window, so the main window has to be set as active first.
    application.active = &mainWindow();
    workspace().provisionalStarted();
    workspace().failed({common::ErrorKind::cannotConnect, 0, "Could not connect to the server."}, "");
    ASSERT_EQ(cover().coverText, "Couldn’t open your workspace. Use View → Reload Vantu to try again.");
    // A refused connection also raised an alert; it is answered here so that it is not left on the
    // window.
    sheets.press(mainWindow(), 0);

    // No page to reload and none to review: the landing address again, as at launch.
    composed->router->reload();
    // The load is there without a turn of the loop or an answer from the page, since no page is up
    // that could hold unsaved work.
    ASSERT_EQ(workspace().loads.size(), 1u);
    EXPECT_EQ(workspace().loads[0].url, "https://workspace.vantu.example/desktop");
    EXPECT_EQ(workspace().loads[0].cachePolicy, platform::CachePolicy::reloadRevalidatingCacheData);
    EXPECT_EQ(workspace().loads[0].timeout, std::chrono::seconds(45));
    // Reloading the origin would need a page already in the view, so this path must be an ordinary
    // load.
    EXPECT_EQ(workspace().originReloads, 0);
    EXPECT_TRUE(workspace().pendingEvaluations.empty());
    workspace().provisionalStarted();
    EXPECT_EQ(cover().coverText, "Opening your workspace…");
    workspace().committed();
    EXPECT_FALSE(cover().hasCover());

    // Once a page is up, Reload reloads it, after the review.
    composed->router->reload();
    // Here the question is put as soon as reload is called, without the later turn a redirect
    // waits for. Answering it lets the reload go ahead.
    ASSERT_EQ(workspace().pendingEvaluations.size(), 1u);
    workspace().pendingEvaluations[0]({nlohmann::json{{"dirty", false}, {"blocked", false}}, std::nullopt});
    EXPECT_EQ(workspace().originReloads, 1);
    // The second Reload did not go back to the landing address; the single load is the one from
    // the failed start.
    EXPECT_EQ(workspace().loads.size(), 1u);
}

TEST_F(WorkspaceNavigationTest, ReloadInAPopupBeforeTheWorkspaceLoadedStaysInThatWindow) {
    // The popup must be in the app's list as well as active, so that Reload can find the view that
    // belongs to the active window.
    composed->popups->popupWindows.push_back({popupWindow, popup});
    application.active = popupWindow.get();
    composed->router->reload();
    EXPECT_EQ(popup->originReloads, 1);
    // The workspace has no page yet, but its retry must not start when the person is reloading
    // another window.
    EXPECT_TRUE(workspace().loads.empty());
}

TEST_F(WorkspaceNavigationTest, FinishAloneAlsoRemovesTheCover) {
    // No commit comes before it: a finished load is enough by itself to take the cover away.
    workspace().finished();
    EXPECT_FALSE(cover().hasCover());
}

TEST_F(WorkspaceNavigationTest, ContentProcessAlertIsOnTheMainWindowAndReloadsTheViewThatEnded) {
    // Listed because Reload touches a popup only while the app still knows it, as the last part of
    // this test shows.
    composed->popups->popupWindows.push_back({popupWindow, popup});
    composed->navigation->contentProcessTerminated(*popup);
    const auto* sheet = sheets.attached(mainWindow());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alert.message, "Reload Vantu");
    EXPECT_EQ(sheet->alert.informativeText, "The workspace stopped responding. Your saved work stays on Vantu.");
    EXPECT_EQ(sheet->alert.buttons, (std::vector<std::string>{"Reload", "Cancel"}));
    sheets.press(mainWindow(), 0);
    EXPECT_EQ(popup->originReloads, 1);
    EXPECT_EQ(workspace().originReloads, 0);

    workspace().contentProcessTerminated();
    // Button 1 is Cancel, so the view stays as it is; the same alert can then come up again and be
    // accepted.
    sheets.press(mainWindow(), 1);
    EXPECT_EQ(workspace().originReloads, 0);
    workspace().contentProcessTerminated();
    sheets.press(mainWindow(), 0);
    EXPECT_EQ(workspace().originReloads, 1);

    // A popup that went away while the alert was up is not touched.
    composed->navigation->contentProcessTerminated(*popup);
    // Stands for the popup closing under the alert. The fixture's own pointer keeps the view
    // alive, so its reload count can still be read: it stays at 1.
    composed->popups->popupWindows.clear();
    sheets.press(mainWindow(), 0);
    EXPECT_EQ(popup->originReloads, 1);
}

// ---------------------------------------------------------------------------------------------
// Page dialogs, file chooser, downloads

TEST_F(WorkspaceNavigationTest, PageDialogsAnswerAsTheButtonsSay) {
    struct Case {
        platform::ScriptDialogKind kind;
        int button;
        std::string field;
        bool confirmed;
        std::optional<std::string> text;
    };
    using K = platform::ScriptDialogKind;
    // A dismissed confirm counts as a refusal, and a cancelled prompt gives no text although
    // something was typed in the field.
    const std::vector<Case> cases{
        {K::alert, 0, "", true, std::nullopt},
        {K::confirm, 0, "", true, std::nullopt},
        {K::confirm, 1, "", false, std::nullopt},
        {K::confirm, platform::AlertResponse::dismissed, "", false, std::nullopt},
        {K::prompt, 0, "typed", true, "typed"},
        {K::prompt, 1, "typed", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.button);
        std::optional<platform::ScriptDialogAnswer> answer;
        workspace().runScriptDialog({c.kind, "Sure?", "default"}, [&](platform::ScriptDialogAnswer a) { answer = a; });
        const auto* sheet = sheets.attached(mainWindow());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->alert.message, "Vantu");
        EXPECT_EQ(sheet->alert.informativeText, "Sure?");
        const std::vector<std::string> buttons =
            c.kind == K::alert ? std::vector<std::string>{"OK"} : std::vector<std::string>{"Continue", "Cancel"};
        EXPECT_EQ(sheet->alert.buttons, buttons);
        // Only a prompt gets an input field, which starts with the page's default text and is
        // labelled with the page's message.
        EXPECT_EQ(sheet->alert.field.has_value(), c.kind == K::prompt);
        if (c.kind == K::prompt) {
            EXPECT_EQ(sheet->alert.field->text, "default");
            EXPECT_EQ(sheet->alert.field->width, 320);
            EXPECT_EQ(sheet->alert.field->height, 26);
            EXPECT_EQ(sheet->alert.field->accessibilityLabel, "Sure?");
        }
        EXPECT_FALSE(answer);  // the page waits for the sheet
        // The typed text goes in with every kind of dialog; only a prompt that is continued may
        // hand it back.
        sheets.press(mainWindow(), c.button, c.field);
        ASSERT_TRUE(answer);
        // An alert has a single button, so its confirmed value carries no choice and is not
        // checked.
        if (c.kind != K::alert) {
            EXPECT_EQ(answer->confirmed, c.confirmed);
        }
        EXPECT_EQ(answer->text, c.text);
    }
}

TEST_F(WorkspaceNavigationTest, APagesDialogShowsAtMostTheFirstTwoThousandCharacters) {
    // Counted in characters, not bytes: the cut never splits one.
    const std::string shortText = "Saved? " + std::string(1993, 'x');
    std::string longText;
    // Each é takes two bytes in UTF-8, so the text has 5000 characters in 10,000 bytes. The
    // expected first 4000 bytes are 2000 whole characters; a limit counted in bytes would stop at
    // 1000.
    for (int i = 0; i < 5000; ++i) longText += "\u00e9";
    for (const auto& [message, shown] :
         std::vector<std::pair<std::string, std::string>>{{shortText, shortText},
                                                          {std::string(5'000'000, 'x'), std::string(2000, 'x')},
                                                          {longText, longText.substr(0, 4000)}}) {
        workspace().runScriptDialog({platform::ScriptDialogKind::alert, message, ""}, [](auto) {});
        const auto* sheet = sheets.attached(mainWindow());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->alert.informativeText, shown);
        // Each sheet is answered before the next message, so that attached() returns the new one.
        sheets.press(mainWindow(), 0);
    }
}

TEST_F(WorkspaceNavigationTest, DialogsAttachToTheViewsWindowOrTheMainWindow) {
    composed->navigation->runScriptDialog(*popup, {platform::ScriptDialogKind::alert, "Hi", ""}, [](auto) {});
    EXPECT_TRUE(sheets.attached(*popupWindow));
    // A view without a window falls back to the main window, so the page still gets its answer.
    popup->hostWindow = nullptr;
    composed->navigation->runScriptDialog(*popup, {platform::ScriptDialogKind::alert, "Hi", ""}, [](auto) {});
    EXPECT_TRUE(sheets.attached(mainWindow()));
}

TEST_F(WorkspaceNavigationTest, FileChooserOffersWhatThePageAllowsOnItsWindow) {
    // The outer optional tells whether the page was answered at all, the inner one whether files
    // were chosen. A cancelled panel is an answer with an empty inner value.
    std::optional<std::optional<std::vector<std::string>>> answer;
    // The two flags are multiple selection and directories, in that order.
    workspace().runFileChooser({true, false}, [&](auto paths) { answer = paths; });
    ASSERT_EQ(desktop.openRequests.size(), 1u);
    EXPECT_TRUE(desktop.openRequests[0].allowsMultipleSelection);
    EXPECT_TRUE(desktop.openRequests[0].canChooseFiles);
    EXPECT_FALSE(desktop.openRequests[0].canChooseDirectories);
    EXPECT_EQ(desktop.openParents[0], &mainWindow());
    desktop.pendingOpen(std::vector<std::string>{"/home/u/a.png", "/home/u/b.png"});
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(answer->value().size(), 2u);

    workspace().runFileChooser({false, true}, [&](auto paths) { answer = paths; });
    EXPECT_TRUE(desktop.openRequests[1].canChooseDirectories);
    desktop.pendingOpen(std::nullopt);
    // The answer still held the two earlier paths, so an empty inner value proves that the cancel
    // was passed on to the page.
    EXPECT_FALSE(answer->has_value());
}

TEST_F(WorkspaceNavigationTest, DownloadsAskWhereToSaveOnTheRightWindow) {
    auto download = std::make_shared<Download>();
    workspace().downloadStarted(download);
    // The app has to set its callbacks while it is being told of the download, because the engine
    // may ask for a destination next.
    ASSERT_TRUE(download->onDecideDestination);
    std::optional<std::optional<std::string>> destination;
    download->onDecideDestination("reports/2024/summary.pdf", [&](auto path) { destination = path; });
    ASSERT_EQ(desktop.saveRequests.size(), 1u);
    // Only the last part of the suggested path is proposed, so a server cannot choose folders
    // through the name.
    EXPECT_EQ(desktop.saveRequests[0].proposedName, "summary.pdf");
    EXPECT_TRUE(desktop.saveRequests[0].canCreateDirectories);
    EXPECT_EQ(desktop.saveRequests[0].folder, std::optional<std::string>("/home/user/Downloads"));
    EXPECT_EQ(desktop.saveParents[0], &mainWindow());
    desktop.pendingSave("/home/u/summary.pdf");
    EXPECT_EQ(destination, std::optional<std::string>("/home/u/summary.pdf"));

    // A failure is reported; one after a cancelled save panel is not.
    download->onFailed({common::ErrorKind::connectionLost, 0, "The network connection was lost."});
    ASSERT_EQ(sheets.queue.size(), 1u);
    // Under its own heading, without the advice for a failed load.
    EXPECT_EQ(sheets.queue[0].alert.message, "The download didn’t finish");
    EXPECT_EQ(sheets.queue[0].alert.informativeText, "The network connection was lost.");

    // Changed before the second download is reported, so the panel must follow the window the view
    // is in now.
    workspace().hostWindow = popupWindow.get();  // the view now shows in another window
    auto declined = std::make_shared<Download>();
    workspace().downloadStarted(declined);
    // destination still holds the first path, so finding it empty below shows that the refusal was
    // handed to the engine.
    declined->onDecideDestination("archive.zip", [&](auto path) { destination = path; });
    EXPECT_EQ(desktop.saveParents[1], popupWindow.get());
    desktop.pendingSave(std::nullopt);
    ASSERT_TRUE(destination);
    EXPECT_FALSE(destination->has_value());
    declined->onFailed({common::ErrorKind::webEngine, 400, "User cancelled the download."});
    // Still only the first download's alert. The kind webEngine is normally shown, so it is the
    // cancelled save panel that keeps this failure quiet.
    EXPECT_EQ(sheets.queue.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Camera and microphone

TEST_F(WorkspaceNavigationTest, MediaIsAskedOnlyForAProductionMainFrame) {
    struct Case {
        const char* name;
        platform::MediaPermissionRequest request;
        PermissionDecision decision;
    };
    // An unattributed request leaves the frame unset, whatever the other arguments say. Video is
    // set in each one, which is why the sheet asks about the camera.
    auto request = [](std::string protocol, std::string host, int port, bool attributed, bool mainFrame) {
        platform::MediaPermissionRequest r;
        r.video = true;
        if (!attributed) return r;
        r.frame = platform::FrameOrigin{mainFrame, "", std::move(protocol), std::move(host), port};
        return r;
    };
    // Port 0 means that the address named none, so for HTTPS it equals 443, while 8443 is a
    // different origin. Being in the main frame is not enough without the production host, and the
    // host is not enough in a subframe.
    const std::vector<Case> cases{
        {"production main frame", request("https", "workspace.vantu.example", 0, true, true),
         PermissionDecision::prompt},
        {"explicit 443", request("https", "workspace.vantu.example", 443, true, true), PermissionDecision::prompt},
        {"another port", request("https", "workspace.vantu.example", 8443, true, true), PermissionDecision::deny},
        {"production subframe", request("https", "workspace.vantu.example", 0, true, false), PermissionDecision::deny},
        {"foreign frame", request("https", "outside.example", 0, true, false), PermissionDecision::deny},
        {"foreign main frame", request("https", "outside.example", 0, true, true), PermissionDecision::deny},
        {"plain HTTP", request("http", "workspace.vantu.example", 0, true, true), PermissionDecision::deny},
        {"unattributed", request("https", "workspace.vantu.example", 0, false, true), PermissionDecision::deny},
        {"opaque origin", request("", "", 0, true, true), PermissionDecision::deny},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool asks = c.decision == PermissionDecision::prompt;
        // A tagged request the user would not be asked about never reaches the engine.
        EXPECT_EQ(workspace().mediaRequestTagged(c.request), asks);
        std::optional<PermissionDecision> decision;
        workspace().mediaPermissionRequested(c.request, [&](PermissionDecision d) { decision = d; });
        if (!asks) {
            // The refusal comes within the call itself, without a sheet or a turn of the loop.
            EXPECT_EQ(decision, PermissionDecision::deny);
            EXPECT_EQ(sheets.attached(mainWindow()), nullptr);
            continue;
        }
        ASSERT_FALSE(decision.has_value());
        const auto* sheet = sheets.attached(mainWindow());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->alert.message, "Allow Camera?");
        // Button 1 is the one that allows; the engine's callback is held until it is pressed.
        sheets.press(mainWindow(), 1);
        EXPECT_EQ(decision, PermissionDecision::grant);
    }
}

TEST_F(WorkspaceNavigationTest, AViewThatClosesItselfAsksItsWindowToClose) {
    workspace().closeRequested();
    EXPECT_EQ(mainWindow().closeRequests, 1);
    // Without a window the request is dropped. It does not fall back to the main window as dialogs
    // do, or a view with no window could close the person's workspace.
    workspace().hostWindow = nullptr;
    workspace().closeRequested();
    EXPECT_EQ(mainWindow().closeRequests, 1);
}

}  // namespace
}  // namespace vantu::app
