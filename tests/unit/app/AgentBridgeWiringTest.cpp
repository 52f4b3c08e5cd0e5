// The agent bridge as the launch wires it: the studio offers it, leaving the studio stops it,
// quitting closes its input, and its errors reach the load-failure alert.

#include <gtest/gtest.h>

#include "ComposedApp.h"
#include "app/MainMenu.h"
#include "common/Configuration.h"
#include "fakes/FakeApplication.h"
#include "fakes/FakeBrowserPanel.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeProcessLauncher.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSheetPresenter.h"
#include "unit/agent/BridgeFilesFixture.h"

namespace vantu::app {
namespace {

namespace action = MainMenu::action;
using State = agent::AgentBridgeProcess::State;

// Runs the composed application with both a launcher and a file system, since ComposedApp builds
// no bridge unless it has the two.
class AgentBridgeWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        ASSERT_FALSE(common::installConfiguration(config));
        // Filled by position in the order Services declares its fields: the nullptr is the updater
        // and the last {} the local folder. The launcher and file system are set by name
        // afterwards, because other defaulted fields lie between.
        test::ComposedApp::Services services{application, loop,  settings, sheets,  desktop,
                                             http,        "1.0", nullptr,  browser, {}};
        services.processLauncher = &launcher;
        services.fileSystem = &files.fileSystem;
        composed = std::make_unique<test::ComposedApp>(std::move(services));
        // Constructing ComposedApp only installs this callback. Calling it performs the launch,
        // after which the tests find the web view and window at index 0.
        application.onStartup();
        loop.runPending();
    }

    // Plays the page's layout message. The view's address and the message's frame name the same
    // page of the installed origin, as a message from the workspace's main frame would.
    void layout(bool studio) {
        auto& view = *application.webViews.at(0);
        const std::string url = std::string("https://workspace.vantu.example/") + (studio ? "studio" : "desktop");
        view.currentURL = url;
        platform::ScriptMessage message;
        message.body = {
            {"kind", "layout"}, {"path", studio ? "/studio" : "/desktop"}, {"studio", studio}, {"captureReady", true}};
        message.frame = {true, url, "https", "workspace.vantu.example", 0};
        view.scriptMessageReceived(message);
    }

    // Answers the prompts in the order they are raised: runtime, kit script, then the key sheet's
    // button 0. The key ends in a line break, which AgentBridgeProcess itself refuses, so the
    // controller has to remove it before starting.
    void startBridge() {
        composed->router->startAgentBridge();
        desktop.pendingOpen(std::vector<std::string>{files.node});
        desktop.pendingOpen(std::vector<std::string>{files.script});
        sheets.press(*application.windows.at(0), 0, "lmf_" + std::string(40, 'z') + "\n");
    }

    bool enabled(const char* name) { return application.menu.enabled.at(name); }

    agent::fixtures::BridgeFiles files;
    fakes::FakeApplication application;
    fakes::FakeMainLoop loop;
    fakes::FakeSettingsStore settings;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    fakes::FakeHttpClient http;
    fakes::FakeProcessLauncher launcher;
    std::shared_ptr<fakes::FakeBrowserPanel> browser = std::make_shared<fakes::FakeBrowserPanel>();
    // Declared last so that it is destroyed first, while the fakes it refers to still exist.
    std::unique_ptr<test::ComposedApp> composed;
};

TEST_F(AgentBridgeWiringTest, TheStudioOffersTheBridgeAndLeavingItStopsTheBridge) {
    EXPECT_FALSE(enabled(action::startAgentBridge));
    EXPECT_FALSE(enabled(action::stopAgentBridge));
    // The greyed start item's reason, in the status line beneath it.
    EXPECT_EQ(application.menu.titles.at(action::agentBridgeStatus), "Open a project's studio to start the bridge");
    // Goes past the greyed menu item: the command itself must also refuse outside the studio,
    // before any file panel opens.
    composed->router->startAgentBridge();
    EXPECT_TRUE(desktop.openRequests.empty());

    layout(true);
    EXPECT_TRUE(enabled(action::startAgentBridge));
    EXPECT_EQ(application.menu.titles.at(action::agentBridgeStatus), "Stopped");
    startBridge();
    ASSERT_EQ(launcher.children.size(), 1u);
    EXPECT_TRUE(enabled(action::stopAgentBridge));
    EXPECT_EQ(application.menu.titles.at(action::agentBridgeStatus), "Process running · verify lumaform_connect");

    // Leaving the studio has the effects of a stop request. The child has not ended yet, so
    // neither menu item is offered until its exit is delivered.
    layout(false);
    auto& child = *launcher.children[0];
    EXPECT_EQ(child.inputCloses, 1);
    EXPECT_EQ(child.signals, std::vector<platform::ChildSignal>{platform::ChildSignal::terminate});
    EXPECT_EQ(application.menu.titles.at(action::agentBridgeStatus), "Stopping · allowing accepted requests to settle");
    EXPECT_FALSE(enabled(action::startAgentBridge));
    EXPECT_FALSE(enabled(action::stopAgentBridge));
    // Stopped outside the studio, the status line says where the bridge can start again.
    child.exit(platform::ChildExit::success);
    loop.runPending();
    EXPECT_EQ(application.menu.titles.at(action::agentBridgeStatus), "Open a project's studio to start the bridge");
}

TEST_F(AgentBridgeWiringTest, QuittingClosesTheInputAndSendsNoSignal) {
    layout(true);
    startBridge();
    // Has the effects of parentWillExit and not of stop: nothing waits for the child, and the
    // state stays running.
    application.onShutdown();
    auto& child = *launcher.children.at(0);
    EXPECT_EQ(child.inputCloses, 1);
    EXPECT_TRUE(child.signals.empty());
    EXPECT_EQ(composed->bridge->agentBridge().state(), State::running);
}

TEST_F(AgentBridgeWiringTest, ARefusedKeyIsShownUnderItsOwnHeadingWithTheFormOfAKey) {
    layout(true);
    composed->router->startAgentBridge();
    desktop.pendingOpen(std::vector<std::string>{files.node});
    desktop.pendingOpen(std::vector<std::string>{files.script});
    auto& window = *application.windows.at(0);
    // Right prefix, but only 5 of the at least 40 characters that must follow it.
    sheets.press(window, 0, "lmf_short");
    // The refusal has to appear on the same window once the key sheet is answered.
    auto* alert = sheets.attached(window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alert.message, "This agent key can’t be used");
    EXPECT_EQ(alert->alert.informativeText, agent::BridgeError::badKey().description);
    // The refusal leaves no child behind, and the start item stays enabled for another try.
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_TRUE(enabled(action::startAgentBridge));
}

}  // namespace
}  // namespace vantu::app
