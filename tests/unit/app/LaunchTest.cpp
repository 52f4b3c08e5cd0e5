/*
 * Starts the composed application on fakes and checks what a launch does and how the running parts
 * then answer windows, pages and menu commands. `launch` builds the app, fires startup and runs
 * the loop, while the fake application logs calls in one event list and keeps the windows and web
 * views it created for the tests to drive. Those lists and the settings belong to the fixture and
 * outlast a launch, so a test that launches again clears the windows and web views first;
 * otherwise index 0 would still be the earlier one.
 */
#include "ComposedApp.h"

#include <gtest/gtest.h>

#include "common/Configuration.h"
#include "fakes/FakeApplication.h"
#include "fakes/FakeBrowserPanel.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeLocalFolder.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSheetPresenter.h"
#include "page/PageEvents.h"

namespace vantu::app {
namespace {

using fakes::FakeWebView;
using fakes::FakeWindow;

// Writes into the list it is given, here the fake application's own, so updater calls can be
// ordered against window and load events. It keeps a reference, so that list has to outlive it.
class FakeUpdater : public platform::Updater {
public:
    explicit FakeUpdater(std::vector<std::string>& events) : events_(events) {}
    void startAutomaticChecks() override { events_.push_back("updater started"); }
    void checkForUpdates() override { events_.push_back("check"); }
    void checkInBackground() override { events_.push_back("background check"); }

private:
    std::vector<std::string>& events_;
};

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is installed before any test body calls `launch`.
        // `installConfiguration` gives back something that tests false on success, and the
        // assertion stops the test if it does not.
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        ASSERT_FALSE(common::installConfiguration(config));
    }

    // Hands back the running app, which the caller must keep for as long as it drives it. The
    // version may be empty to try the fallback, and the folder is left out unless a test needs
    // one.
    std::unique_ptr<test::ComposedApp> launch(std::optional<std::string> version = "2.3.4",
                                              std::shared_ptr<folder::LocalFolder> folder = {}) {
        test::ComposedApp::Services services{application, loop,
                                             settings,    sheets,
                                             desktop,     http,
                                             version,     std::make_unique<FakeUpdater>(application.events),
                                             browser,     std::move(folder)};
        auto composed = std::make_unique<test::ComposedApp>(std::move(services));
        // Startup comes after the app is built around the fake application, and the loop is run so
        // that work posted during startup is done before the test looks.
        application.onStartup();
        loop.runPending();
        return composed;
    }

    // `at` throws when no launch has created a view or window, so a missing one fails the test
    // instead of reading past the list.
    FakeWebView& workspace() { return *application.webViews.at(0); }
    FakeWindow& mainWindow() { return *application.windows.at(0); }

    fakes::FakeApplication application;
    fakes::FakeMainLoop loop;
    fakes::FakeSettingsStore settings;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    fakes::FakeHttpClient http;
    std::shared_ptr<fakes::FakeBrowserPanel> browser = std::make_shared<fakes::FakeBrowserPanel>();
};

// Comparing the whole event list fixes both the order and the absence of other recorded events, so
// a new logged step in the launch has to be added here.
TEST_F(LaunchTest, LaunchRunsInOrderAndLoadsTheDesktopPath) {
    auto composed = launch();
    // The load goes first, so the engine's processes start while the window is built; the
    // updater waits until the window is up.
    EXPECT_EQ(application.events,
              (std::vector<std::string>{"createWebView", "load https://workspace.vantu.example/desktop", "createWindow",
                                        "createShellView", "activate", "updater started"}));
    const auto& configuration = application.configurations.at(0);
    EXPECT_EQ(configuration.applicationName, "LumaformMac/1.0");
    EXPECT_TRUE(configuration.audioNeedsUserAction);
    EXPECT_TRUE(configuration.elementFullscreen);
    // New-window requests count as the user's only while scripts cannot open windows by themselves.
    EXPECT_FALSE(configuration.scriptsOpenWindowsWithoutGesture);
    ASSERT_EQ(configuration.userScripts.size(), 1u);
    EXPECT_EQ(configuration.userScripts[0].source, "window.lumaformEditorWindows = true;");
    EXPECT_EQ(configuration.userScripts[0].injection, platform::UserScript::Injection::documentStart);
    EXPECT_TRUE(configuration.userScripts[0].mainFrameOnly);

    EXPECT_EQ(mainWindow().title(), "Vantu");
    // The settings start empty, so this is the opening size used when nothing was stored.
    EXPECT_EQ(mainWindow().size, (platform::Size{1280, 840}));
    EXPECT_EQ(mainWindow().minimumSize, (platform::Size{900, 600}));
    EXPECT_TRUE(mainWindow().visible);

    ASSERT_EQ(workspace().loads.size(), 1u);
    EXPECT_EQ(workspace().loads[0].url, "https://workspace.vantu.example/desktop");
    EXPECT_EQ(workspace().loads[0].cachePolicy, platform::CachePolicy::reloadRevalidatingCacheData);
    EXPECT_EQ(workspace().loads[0].timeout, std::chrono::seconds(45));
    EXPECT_EQ(application.shellView->coverText, "Opening your workspace…");
}

TEST_F(LaunchTest, TheEarlyLoadFindsTheNavigationDelegateAndTheBridgeScriptInPlace) {
    // What the view holds at the moment the load is asked for.
    std::vector<platform::UserScript> scriptsAtLoad;
    // Both flags start at the value that would fail, so a hook that never runs cannot pass for a
    // correct launch.
    bool dutiesAtLoad = false;
    bool windowAtLoad = true;
    // The hook is set before `launch` because the view is created and loaded inside it. Looking at
    // the view afterwards would not show whether the delegate and scripts came before the load or
    // after it.
    application.onCreateWebView = [&](FakeWebView& view) {
        // The pointer is copied into the inner lambda, since the `view` parameter is gone when the
        // load arrives.
        view.onLoadCalled = [&, raw = &view] {
            scriptsAtLoad = raw->userScripts;
            dutiesAtLoad = raw->delegate() != nullptr;
            windowAtLoad = !application.windows.empty();
        };
    };
    auto composed = launch();
    EXPECT_TRUE(dutiesAtLoad);
    EXPECT_FALSE(windowAtLoad);
    ASSERT_EQ(scriptsAtLoad.size(), 2u);
    // The shipped script that posts layout reports, promised update checks and no local folder.
    EXPECT_NE(scriptsAtLoad[1].source.find("postMessage({\n      kind: 'layout'"), std::string::npos);
    // The JSON reflects this launch's services: an updater was passed in, so update checks are
    // promised, while the folder was left out.
    EXPECT_NE(scriptsAtLoad[1].source.find(R"(({"checksForUpdates":true,"localFolder":false});)"), std::string::npos);
    EXPECT_EQ(scriptsAtLoad[1].injection, platform::UserScript::Injection::documentEnd);
    // The shell, built after the load, does not add it a second time.
    EXPECT_EQ(workspace().userScripts.size(), 2u);
    // The page's first navigation decision comes through the main loop, once the shell exists.
    ASSERT_TRUE(composed->shell);
    platform::NavigationAction action;
    action.url = "https://workspace.vantu.example/desktop";
    EXPECT_EQ(workspace().decideNavigation(action), platform::NavigationDecision::allow);
}

// A resize is written to the settings at once as width, "x", height. The inner scope ends the
// first app before the second starts, and the settings that stay in the fixture carry the size
// across.
TEST_F(LaunchTest, WindowSizeIsRememberedAndRestored) {
    {
        auto composed = launch();
        mainWindow().onResize({1500, 900});
    }
    EXPECT_EQ(settings.values.at("LumaformWorkspace"), "1500x900");
    application.windows.clear();
    application.webViews.clear();
    auto composed = launch();
    EXPECT_EQ(mainWindow().size, (platform::Size{1500, 900}));
    EXPECT_GE(mainWindow().centerCount, 1);
}

// What a stored size restores: never less than the window's minimum, and nothing at all when the
// text is not a size; a fractional size is kept to whole points.
TEST_F(LaunchTest, AStoredSizeRestoresWithinTheMinimumAndAnUnreadableOneIsIgnored) {
    // Each side is raised to the minimum by itself: "100x700" keeps its height of 700 and only the
    // width goes up, giving 900 by 700. Text lacking either number falls back to the whole opening
    // size, not to half of it.
    const platform::Size opening{1280, 840}, minimum{900, 600};
    struct Case {
        const char* stored;
        platform::Size restored;
    };
    const Case cases[] = {
        {"1500x900", {1500, 900}},
        {"100x100", minimum},
        {"100x700", {900, 700}},
        {"1500.5x900.25", {1500.5, 900.25}},
        {"1500", opening},
        {"1500x", opening},
        {"x900", opening},
        {"wide", opening},
        {"", opening},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        settings.values["LumaformWorkspace"] = c.stored;
        application.windows.clear();
        application.webViews.clear();
        auto composed = launch();
        EXPECT_EQ(mainWindow().minimumSize, minimum);
        EXPECT_EQ(mainWindow().size, c.restored);
    }
    application.windows.clear();
    application.webViews.clear();
    auto composed = launch();
    // Saving rounds to the nearest point and does not cut off: 1500.4 becomes 1500 and 899.6
    // becomes 900. Reading is looser, as the fractional case above comes back unrounded.
    mainWindow().onResize({1500.4, 899.6});
    EXPECT_EQ(settings.values.at("LumaformWorkspace"), "1500x900");
}

TEST_F(LaunchTest, ClosingTheMainWindowAsksToQuitAndReopenShowsItAgain) {
    auto composed = launch();
    mainWindow().performClose();
    // The quit review decides; the window stays until the application ends.
    EXPECT_EQ(application.quitRequests, 1);
    EXPECT_TRUE(mainWindow().visible);
    // Hidden by hand, so that the activation below has something to bring back.
    mainWindow().visible = false;
    application.onActivate();
    EXPECT_TRUE(mainWindow().visible);
    // Still the single load from launch, so showing the window again does not reload the page and
    // lose its state.
    EXPECT_EQ(workspace().loads.size(), 1u);
}

// A check needs the app to have gone inactive first. The first activation has no such step before
// it, and the last one repeats an active state, so the whole sequence yields one check.
TEST_F(LaunchTest, BackgroundUpdateCheckOnlyAfterReturningToTheApp) {
    auto composed = launch();
    application.onActiveChange(true);
    EXPECT_EQ(std::count(application.events.begin(), application.events.end(), "background check"), 0);
    application.onActiveChange(false);
    application.onActiveChange(true);
    application.onActiveChange(true);
    EXPECT_EQ(std::count(application.events.begin(), application.events.end(), "background check"), 1);
}

TEST_F(LaunchTest, ZoomOfAPopupIsBoundedAndTheWorkspaceUsesTheShell) {
    auto composed = launch();
    auto popupWindow = std::make_shared<FakeWindow>();
    auto popupView = std::make_shared<FakeWebView>();
    // Put straight into the list the router searches, which spares the test a page asking for a
    // window.
    composed->popups->popupWindows.push_back({popupWindow, popupView});
    application.active = popupWindow.get();

    popupView->zoom = 1.95;
    composed->router->zoomIn();
    EXPECT_DOUBLE_EQ(popupView->zoom, 2.0);
    composed->router->zoomIn();
    EXPECT_DOUBLE_EQ(popupView->zoom, 2.0);
    popupView->zoom = 0.65;
    composed->router->zoomOut();
    EXPECT_DOUBLE_EQ(popupView->zoom, 0.6);
    composed->router->actualSize();
    EXPECT_DOUBLE_EQ(popupView->zoom, 1.0);
    // The popup's commands must not leak into the workspace behind it.
    EXPECT_DOUBLE_EQ(workspace().zoom, 1.0);

    application.active = &mainWindow();
    workspace().zoom = 1.95;
    composed->router->zoomIn();
    EXPECT_DOUBLE_EQ(workspace().zoom, 2.0);
    workspace().zoom = 0.65;
    composed->router->zoomOut();
    EXPECT_DOUBLE_EQ(workspace().zoom, 0.6);
}

// The workspace is the answer whenever the active window leads to no web view: at launch, with a
// window nobody registered, and with a registered one whose view is null. Callers can therefore
// count on a view here.
TEST_F(LaunchTest, FocusedWebViewFallsBackToTheWorkspace) {
    auto composed = launch();
    EXPECT_EQ(composed->router->focusedWebView(), &workspace());
    auto stranger = std::make_shared<FakeWindow>();
    application.active = stranger.get();
    EXPECT_EQ(composed->router->focusedWebView(), &workspace());
    // A popup window whose content is not a web view.
    composed->popups->popupWindows.push_back({stranger, nullptr});
    EXPECT_EQ(composed->router->focusedWebView(), &workspace());
}

TEST_F(LaunchTest, ReloadGoesToTheBrowserOnlyWhenItShows) {
    auto composed = launch();
    application.active = &mainWindow();
    // Reports the page as committed before the reload, so there is a page to question.
    workspace().committed();
    composed->router->reload();
    // The workspace's page is asked first; a clean one reloads.
    ASSERT_EQ(workspace().pendingEvaluations.size(), 1u);
    // Plays the page's answer by hand: neither dirty nor blocked, and no error. The reload waits
    // for this reply, and the count below is checked after it.
    workspace().pendingEvaluations[0]({nlohmann::json{{"dirty", false}, {"blocked", false}}, std::nullopt});
    workspace().pendingEvaluations.clear();
    EXPECT_EQ(workspace().originReloads, 1);
    EXPECT_EQ(browser->reloads, 0);

    // Into the studio as the page reports it, then over to the browser.
    workspace().currentURL = "https://workspace.vantu.example/studio";
    // The studio state comes from this message, not from the address set above, so the body and
    // the sending frame are filled in as the workspace's main frame would send them.
    platform::ScriptMessage layout;
    layout.body = {{"kind", "layout"}, {"path", "/studio"}, {"studio", true}, {"captureReady", true}};
    layout.frame = {true, "https://workspace.vantu.example/studio", "https", "workspace.vantu.example", 0};
    workspace().scriptMessageReceived(layout);
    ASSERT_TRUE(composed->shell->studio());
    composed->shell->showBrowser();
    ASSERT_TRUE(composed->shell->showingBrowser());
    composed->router->reload();
    // The count stays at 1 from the first reload, which shows that the second went to the browser
    // alone.
    EXPECT_EQ(workspace().originReloads, 1);
    EXPECT_EQ(browser->reloads, 1);
}

TEST_F(LaunchTest, AboutShowsTheVersionOrItsFallback) {
    // The app lives until the end of this statement, so it is gone before the second launch below.
    launch()->router->about();
    ASSERT_EQ(application.abouts.size(), 1u);
    EXPECT_EQ(application.abouts[0].name, "Vantu");
    EXPECT_EQ(application.abouts[0].version, "2.3.4");
    EXPECT_EQ(application.abouts[0].credits,
              "Your creative workspace for the Linux desktop.\nPublished Vantu changes appear on launch or reload.");
    application.windows.clear();
    application.webViews.clear();
    launch(std::nullopt)->router->about();
    // The list of About calls is not cleared between launches, hence index 1.
    EXPECT_EQ(application.abouts.at(1).version, "1.0.0");
}

// The folder's reveal answers a person's input in the workspace, not in a popup or editor window.
TEST_F(LaunchTest, OnlyTheWorkspacesInputReachesTheFolder) {
    auto folder = std::make_shared<fakes::FakeLocalFolder>();
    auto composed = launch("2.3.4", folder);
    workspace().userInput();
    EXPECT_EQ(folder->inputs, 1);
    platform::NavigationAction action;
    action.url = "about:blank";
    // The request names the workspace's own studio page as its source, so the popup is opened on
    // behalf of a known frame.
    action.sourceFrame =
        platform::FrameOrigin{true, "https://workspace.vantu.example/studio", "https", "workspace.vantu.example", 0};
    auto popup = workspace().createWebView(action);
    ASSERT_TRUE(popup);
    // Input in the popup leaves the count at 1; the next input in the workspace raises it to 2, so
    // the link to the folder still works after a popup was opened.
    static_cast<FakeWebView&>(*popup).userInput();
    EXPECT_EQ(folder->inputs, 1);
    workspace().userInput();
    EXPECT_EQ(folder->inputs, 2);
}

}  // namespace
}  // namespace vantu::app
