/*
 * Drives the agent bridge controller through its whole setup with fakes for the desktop, sheets,
 * menu, process launcher and clock. A setup goes from the node file panel to the script panel,
 * then to a key sheet, a launch and a notice that it started. The tests answer each step by hand
 * and check the menu's items, the status line, the recorded launches and the reported errors. A
 * child's end reaches the controller through the fake loop, so tests run the loop before they look
 * at the result. Leaving the Studio is played by clearing `studio`, which the controller reads
 * through `canBrowse`.
 */
#include "agent/AgentBridgeController.h"

#include <gtest/gtest.h>

#include "BridgeFilesFixture.h"
#include "common/Configuration.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeMenuBar.h"
#include "fakes/FakeProcessLauncher.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWindow.h"

namespace vantu::agent {
namespace {

// The menu bar's names of the submenu's items, as the application gives them.
namespace action {
constexpr char startAgentBridge[] = "start-agent-bridge";
constexpr char stopAgentBridge[] = "stop-agent-bridge";
constexpr char agentBridgeStatus[] = "agent-bridge-status";
}  // namespace action
using State = AgentBridgeProcess::State;
using platform::ChildExit;
using Paths = std::optional<std::vector<std::string>>;

// The prefix and a tail of 40 characters, 44 in all: a form the controller accepts.
const std::string key40 = "lmf_" + std::string(40, 'k');

class AgentBridgeControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        // A failure here ends the setup and skips the test body, so no test runs without this
        // origin in place.
        ASSERT_FALSE(common::installConfiguration(config));
        controller->window = window;
        // Reads the flag at each call, so a test can leave the Studio in the middle of a setup
        // just by changing it.
        controller->canBrowse = [this] { return studio; };
        controller->onError = [this](alerts::ErrorKind kind, const common::Error& error) {
            // Both lists grow together: the same index in `errors` and `kinds` describes one
            // report.
            errors.push_back(error);
            kinds.push_back(kind);
        };
        // Fills the menu's maps once, as `enabled` and `status` look entries up with `at`, which
        // throws for an action that was never set.
        controller->updateBridgeMenu();
    }

    bool enabled(const char* name) { return menu.enabled.at(name); }
    std::string status() { return menu.titles.at(action::agentBridgeStatus); }

    // Answers the open panel on screen.
    void choose(Paths paths) {
        // A failed assertion here ends only this helper; the calling test goes on.
        ASSERT_TRUE(desktop.pendingOpen);
        // The pending panel is taken out before it is answered, because answering the node panel
        // opens the script panel within the same call. Clearing it afterwards would drop that
        // second panel.
        auto answer = std::exchange(desktop.pendingOpen, nullptr);
        answer(std::move(paths));
    }
    // Needs a setup that asks for both files. When the controller has kept files no panel opens
    // and `choose` fails; use `startSetup` there.
    void chooseBoth(const std::string& node, const std::string& script) {
        controller->startAgentBridge();
        choose(std::vector<std::string>{node});
        choose(std::vector<std::string>{script});
    }

    // The fakes are declared before the controller because it is built from them. Members are
    // destroyed in reverse, so the fixture also lets go of the controller before the fakes.
    fixtures::BridgeFiles files;
    fakes::FakeMainLoop loop;
    fakes::FakeProcessLauncher launcher;
    fakes::FakeDesktop desktop;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeMenuBar menu;
    std::shared_ptr<fakes::FakeWindow> window = std::make_shared<fakes::FakeWindow>();
    std::shared_ptr<AgentBridgeController> controller =
        AgentBridgeController::create({loop,
                                       launcher,
                                       files.fileSystem,
                                       desktop,
                                       sheets,
                                       menu,
                                       {action::startAgentBridge, action::stopAgentBridge, action::agentBridgeStatus}});
    bool studio = true;
    // Starts a setup, choosing both files when it asks for them (a failed setup kept them).
    void startSetup(const std::string& node, const std::string& script) {
        controller->startAgentBridge();
        // No open panel means the kept files are used again, or that the setup did not start; the
        // caller then goes on at the key sheet.
        if (!desktop.pendingOpen) return;
        choose(std::vector<std::string>{node});
        choose(std::vector<std::string>{script});
    }
    // Answers the notice that the bridge started.
    void acknowledgeStart() {
        auto* sheet = sheets.attached(*window);
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->alert.message, "The agent bridge started");
        // Button 0 is the notice's only one, OK. Pressing it erases the queue entry, so `sheet`
        // must not be used after this.
        sheets.press(*window, 0);
    }

    std::vector<common::Error> errors;
    std::vector<alerts::ErrorKind> kinds;
};

// Follows one setup from start to finish and checks the menu at each stage: Start is off from the
// first panel on and stays off while the bridge runs.
TEST_F(AgentBridgeControllerTest, TheWholeSetupStartsTheBridgeWithTheTrimmedKey) {
    EXPECT_TRUE(enabled(action::startAgentBridge));
    EXPECT_FALSE(enabled(action::stopAgentBridge));
    EXPECT_FALSE(enabled(action::agentBridgeStatus));
    EXPECT_EQ(status(), "Stopped");

    controller->startAgentBridge();
    EXPECT_TRUE(controller->bridgeSetupPending());
    EXPECT_FALSE(enabled(action::startAgentBridge));
    ASSERT_EQ(desktop.openRequests.size(), 1u);
    const auto& first = desktop.openRequests[0];
    EXPECT_EQ(first.title, "Choose Node 22.13 or newer");
    EXPECT_EQ(first.message, "Choose your installed node executable. No runtime is downloaded or installed.");
    EXPECT_TRUE(first.canChooseFiles);
    EXPECT_FALSE(first.canChooseDirectories);
    EXPECT_FALSE(first.allowsMultipleSelection);
    // The answer opens the next panel directly, without a turn of the loop. It also adds to
    // `openRequests`, so `first` is not read after this.
    choose(std::vector<std::string>{files.node});

    ASSERT_EQ(desktop.openRequests.size(), 2u);
    const auto& second = desktop.openRequests[1];
    EXPECT_EQ(second.title, "Choose the Vantu agent kit bridge");
    EXPECT_EQ(second.message,
              "Select mcp-http.mjs from your installed, reviewed Vantu kit. This runs local code with your account "
              "key.");
    EXPECT_FALSE(second.canChooseDirectories);
    EXPECT_FALSE(second.allowsMultipleSelection);
    choose(std::vector<std::string>{files.script});

    auto* sheet = sheets.attached(*window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->alert.message, "Start your local agent bridge?");
    EXPECT_EQ(sheet->alert.informativeText,
              "Paste a named Vantu access key. Start with read-only access. The key stays in process "
              "memory and is not saved. The bridge listens on 127.0.0.1:18811 and stops when you leave Studio or "
              "quit. Your client must call lumaform_connect to verify account access. Paid work still requires "
              "exact approval.");
    EXPECT_EQ(sheet->alert.buttons, (std::vector<std::string>{"Start bridge", "Cancel"}));
    ASSERT_TRUE(sheet->alert.field.has_value());
    EXPECT_TRUE(sheet->alert.field->secure);
    EXPECT_EQ(sheet->alert.field->text, "");
    EXPECT_EQ(sheet->alert.field->placeholder, "Vantu access key");
    EXPECT_EQ(sheet->alert.field->accessibilityLabel, "Vantu access key");
    EXPECT_EQ(sheet->alert.field->width, 380);
    EXPECT_EQ(sheet->alert.field->height, 24);
    EXPECT_FALSE(enabled(action::startAgentBridge));

    // Pasted with a line break after it.
    sheets.press(*window, 0, "  " + key40 + "\r\n");
    ASSERT_EQ(launcher.launches.size(), 1u);
    // The key reaches the child through its environment, without the spaces and line break typed
    // around it.
    EXPECT_EQ(launcher.launches[0].environment.at("LUMAFORM_API_KEY"), key40);
    EXPECT_TRUE(errors.empty());
    // The start is confirmed on the window, with where the bridge listens.
    auto* notice = sheets.attached(*window);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->alert.message, "The agent bridge started");
    EXPECT_NE(notice->alert.informativeText.find("127.0.0.1:18811"), std::string::npos);
    EXPECT_EQ(notice->alert.buttons, (std::vector<std::string>{"OK"}));
    EXPECT_FALSE(notice->alert.field.has_value());
    acknowledgeStart();
    // Only the one notice was waiting; no second sheet was queued behind it.
    EXPECT_TRUE(sheets.queue.empty());
    EXPECT_FALSE(controller->bridgeSetupPending());
    EXPECT_FALSE(enabled(action::startAgentBridge));
    EXPECT_TRUE(enabled(action::stopAgentBridge));
    EXPECT_EQ(status(), "Process running · verify lumaform_connect");
}

TEST_F(AgentBridgeControllerTest, TheKeyIsTrimmedOfWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    struct Case {
        std::string typed;
        bool started;
    };
    // The last two cases must fail. The fifth has 40 letters but a space in the middle, which
    // shows that trimming leaves the inside alone; the sixth is empty once trimmed.
    const Case cases[] = {
        {key40, true},
        {"\n\t " + key40 + " \n", true},
        // No-break space before, line separator after.
        {"\u00a0" + key40 + "\u2028", true},
        {"lmf_" + std::string(20, 'k') + " " + std::string(20, 'k'), false},
        {" \n ", false},
    };
    for (const auto& c : cases) {
        const auto before = launcher.launches.size();
        // The fifth case fails on its key and leaves the files kept, so the sixth opens no panels.
        // `startSetup` handles both situations.
        startSetup(files.node, files.script);
        sheets.press(*window, 0, c.typed);
        EXPECT_EQ(launcher.launches.size(), before + (c.started ? 1 : 0)) << c.typed;
        if (c.started) {
            acknowledgeStart();
            EXPECT_EQ(launcher.launches.back().environment.at("LUMAFORM_API_KEY"), key40);
            // The bridge has to end before the next case can start one, and its end takes effect
            // only when the loop runs.
            launcher.children.back()->exit(ChildExit::success);
            loop.runPending();
        }
    }
    // One error for each of the two refused keys, and none from the four good ones.
    EXPECT_EQ(errors, (std::vector<common::Error>{BridgeError::badKey(), BridgeError::badKey()}));
}

TEST_F(AgentBridgeControllerTest, OutsideTheStudioStartIsDisabledAndDoesNothing) {
    studio = false;
    controller->updateBridgeMenu();
    EXPECT_FALSE(enabled(action::startAgentBridge));
    // Called directly, past the disabled menu item, to show that the controller checks the Studio
    // itself.
    controller->startAgentBridge();
    EXPECT_TRUE(desktop.openRequests.empty());
    EXPECT_FALSE(controller->bridgeSetupPending());
}

TEST_F(AgentBridgeControllerTest, CancellingOrLeavingTheStudioAtAnyStepEndsTheSetupQuietly) {
    enum class Step { cancelNode, noNode, leaveDuringNode, cancelScript, leaveDuringScript, cancelKey, leaveDuringKey };
    // All steps share one controller, so each round also checks that the one before left nothing
    // behind. Files kept from an earlier round, for example, would open no panel and make `choose`
    // fail.
    for (auto step : {Step::cancelNode, Step::noNode, Step::leaveDuringNode, Step::cancelScript,
                      Step::leaveDuringScript, Step::cancelKey, Step::leaveDuringKey}) {
        // Turned on again because the rounds that leave the Studio end with it off.
        studio = true;
        controller->startAgentBridge();
        ASSERT_TRUE(controller->bridgeSetupPending());
        // A cancelled panel answers with no value, while the next case answers with an empty list.
        // Both must end the setup.
        if (step == Step::cancelNode)
            choose(std::nullopt);
        else if (step == Step::noNode)
            choose(std::vector<std::string>{});
        else if (step == Step::leaveDuringNode) {
            // Only the flag changes and `studioLeft` is not called, so the controller has to
            // notice when the answer arrives.
            studio = false;
            choose(std::vector<std::string>{files.node});
        } else {
            choose(std::vector<std::string>{files.node});
            if (step == Step::cancelScript)
                choose(std::nullopt);
            else if (step == Step::leaveDuringScript) {
                studio = false;
                choose(std::vector<std::string>{files.script});
            } else {
                choose(std::vector<std::string>{files.script});
                if (step == Step::leaveDuringKey) studio = false;
                // Button 1 is Cancel. When the Studio was left, Start bridge is pressed with a
                // good key, and still nothing may launch.
                sheets.press(*window, step == Step::cancelKey ? 1 : 0, key40);
            }
        }
        EXPECT_FALSE(controller->bridgeSetupPending()) << static_cast<int>(step);
        EXPECT_FALSE(desktop.pendingOpen) << static_cast<int>(step);
        EXPECT_TRUE(sheets.queue.empty()) << static_cast<int>(step);
        // Start comes back after a cancelled step, but stays off in the rounds that left the
        // Studio.
        EXPECT_EQ(enabled(action::startAgentBridge), studio) << static_cast<int>(step);
    }
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(AgentBridgeControllerTest, RefusedFilesKeysAndLaunchesAreShownAndTheStartComesBack) {
    // Executable, yet refused as a node file: the error is `wrongFiles` and no key sheet appears.
    const auto node22 = files.write("bin/node22", "#!/bin/sh\n", 0755);
    chooseBoth(node22, files.script);
    EXPECT_TRUE(sheets.queue.empty());
    // The script path is a directory here. The key below is also too short, but `kinds` lists this
    // error under `agentBridge` and not `agentKey`, so it is the files that are refused.
    chooseBoth(files.node, files.root.string());
    sheets.press(*window, 0, "lmf_" + std::string(39, 'k'));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], BridgeError::wrongFiles());
    EXPECT_EQ(errors[1].code, 1);

    // Refused files are forgotten, which is why the next `chooseBoth` gets both panels again.
    EXPECT_FALSE(controller->keptFiles());

    chooseBoth(files.node, files.script);
    // One character shorter than `key40`. The files were fine, so they stay kept after this error.
    sheets.press(*window, 0, "lmf_" + std::string(39, 'k'));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[2], BridgeError::badKey());

    // The next try starts from the files already chosen, at the key, and says they are kept.
    launcher.failNext = true;
    controller->startAgentBridge();
    EXPECT_FALSE(desktop.pendingOpen);
    auto* prompt = sheets.attached(*window);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->alert.message, "Start your local agent bridge?");
    EXPECT_NE(prompt->alert.informativeText.find("The files chosen before are kept"), std::string::npos);
    sheets.press(*window, 0, key40);
    ASSERT_EQ(errors.size(), 4u);
    // The launcher's own error has another kind and text; the controller reports its
    // `launchFailed` in place of it.
    EXPECT_EQ(errors[3], BridgeError::launchFailed());
    EXPECT_EQ(status(), "Stopped with an error · check Node and kit setup");
    EXPECT_TRUE(enabled(action::startAgentBridge));
    EXPECT_FALSE(enabled(action::stopAgentBridge));
    // A badly formed key is told apart from the bridge's other failures.
    EXPECT_EQ(kinds, (std::vector<alerts::ErrorKind>{alerts::ErrorKind::agentBridge, alerts::ErrorKind::agentBridge,
                                                     alerts::ErrorKind::agentKey, alerts::ErrorKind::agentBridge}));

    // Still kept after the failed launch; cancelling the key prompt lets the next setup choose again.
    ASSERT_TRUE(controller->keptFiles());
    controller->startAgentBridge();
    EXPECT_FALSE(desktop.pendingOpen);
    // Cancelling the key sheet is how a user gets back to the panels to choose other files; a bad
    // key or a failed launch keeps the old ones.
    sheets.press(*window, 1);
    EXPECT_FALSE(controller->keptFiles());
    controller->startAgentBridge();
    EXPECT_TRUE(desktop.pendingOpen);
}

TEST_F(AgentBridgeControllerTest, TheKeyErrorStatesTheFormTheCheckAsksFor) {
    // The message is compared with the constants the check uses, so changing a limit without the
    // text fails here.
    const auto text = BridgeError::badKey().description;
    EXPECT_NE(text.find(std::string("“") + AgentBridgeProcess::keyPrefix + "”"), std::string::npos) << text;
    EXPECT_NE(text.find("at least " + std::to_string(AgentBridgeProcess::keyShortestTail)), std::string::npos) << text;
    EXPECT_NE(text.find("at most " + std::to_string(AgentBridgeProcess::keyByteLimit)), std::string::npos) << text;
    // The form it names is the one the check holds to, at both ends of the tail's length.
    const std::string prefix = AgentBridgeProcess::keyPrefix;
    // The shortest tail is accepted and one character less is refused.
    EXPECT_TRUE(AgentBridgeProcess::acceptsKey(prefix + std::string(AgentBridgeProcess::keyShortestTail, 'a')));
    EXPECT_FALSE(AgentBridgeProcess::acceptsKey(prefix + std::string(AgentBridgeProcess::keyShortestTail - 1, 'a')));
    // The byte limit covers the whole key, prefix included, so the longest tail is the limit less
    // the prefix. One character more is refused below.
    EXPECT_TRUE(
        AgentBridgeProcess::acceptsKey(prefix + std::string(AgentBridgeProcess::keyByteLimit - prefix.size(), '-')));
    EXPECT_FALSE(AgentBridgeProcess::acceptsKey(
        prefix + std::string(AgentBridgeProcess::keyByteLimit - prefix.size() + 1, '_')));
}

TEST_F(AgentBridgeControllerTest, StoppingDisablesStopAndTheEndReturnsToStopped) {
    chooseBoth(files.node, files.script);
    sheets.press(*window, 0, key40);
    // The launcher keeps the child alive, so this reference stays good after the controller lets
    // go of it.
    auto& child = *launcher.children.at(0);
    controller->stopAgentBridge();
    // Stopping is a state of its own: the child is still running, so both Start and Stop are off
    // until it ends.
    EXPECT_EQ(status(), "Stopping · allowing accepted requests to settle");
    EXPECT_FALSE(enabled(action::stopAgentBridge));
    EXPECT_FALSE(enabled(action::startAgentBridge));
    child.exit(ChildExit::success);
    // The exit alone does not change the status; the controller takes it in when the loop runs.
    loop.runPending();
    EXPECT_EQ(status(), "Stopped");
    EXPECT_TRUE(enabled(action::startAgentBridge));
}

TEST_F(AgentBridgeControllerTest, AChildThatDiesShowsOnlyInTheStatusLine) {
    chooseBoth(files.node, files.script);
    sheets.press(*window, 0, key40);
    // The notice is dismissed first, so the empty queue checked at the end shows that the child's
    // death raised no sheet.
    acknowledgeStart();
    launcher.children.at(0)->exit(ChildExit::failure);
    loop.runPending();
    EXPECT_EQ(status(), "Stopped with an error · check Node and kit setup");
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(sheets.queue.empty());
}

TEST_F(AgentBridgeControllerTest, LeavingTheStudioStopsTheBridgeWithTheFullGrace) {
    chooseBoth(files.node, files.script);
    sheets.press(*window, 0, key40);
    auto& child = *launcher.children.at(0);
    studio = false;
    // Leaving closes the child's input and asks it to terminate at once, before any time passes.
    controller->studioLeft();
    EXPECT_EQ(child.inputCloses, 1);
    EXPECT_EQ(child.signals, std::vector<platform::ChildSignal>{platform::ChildSignal::terminate});
    // The fake child ignores the request to terminate, so the full grace runs out: at 184 s there
    // is still one signal, and the next second, 185 s in all, brings the kill.
    loop.advance(std::chrono::seconds(184));
    EXPECT_EQ(child.signals.size(), 1u);
    loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(child.signals.back(), platform::ChildSignal::kill);
    // The Studio is still left, so Start stays off.
    EXPECT_FALSE(enabled(action::startAgentBridge));
}

}  // namespace
}  // namespace vantu::agent
