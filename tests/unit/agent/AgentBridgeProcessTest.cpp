/*
 * Drives AgentBridgeProcess through start, stop and the end of its child on a fake launcher and a
 * fake main loop, so no real process runs and no real time passes. A child's end is reported with
 * exit() and takes effect when the loop runs; grace periods elapse through loop.advance(). The
 * tests read the outcome from the launcher's recorded launches and children, from the state, and
 * from the list of transitions that onChange fills. The chosen files lie in a real temporary tree,
 * because the expected paths are resolved through symbolic links on disk.
 */
#include "agent/AgentBridgeProcess.h"

#include <gtest/gtest.h>

#include "BridgeFilesFixture.h"
#include "common/Configuration.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeProcessLauncher.h"

namespace vantu::agent {
namespace {

using State = AgentBridgeProcess::State;
using platform::ChildExit;
using platform::ChildSignal;
using namespace std::chrono_literals;

// 4 bytes of prefix and 40 after it, 44 in all: the shortest key the cases below accept.
const std::string key40 = "lmf_" + std::string(40, 'a');

class AgentBridgeProcessTest : public ::testing::Test {
protected:
    // The origin installed here is the value the launch test expects back in LUMAFORM_URL.
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        ASSERT_FALSE(common::installConfiguration(config));
        // Set before any child starts, so the list holds the transitions from the first one on.
        // The initial stopped state is not reported: a start alone leaves {running}.
        bridge->onChange = [this](State state) { changes.push_back(state); };
    }

    // The launcher's list holds pointers, so a child returned by an earlier call stays usable
    // after a later start adds another.
    fakes::FakeChildProcess& startChild() {
        EXPECT_EQ(bridge->start(files.node, files.script, key40), std::nullopt);
        return *launcher.children.back();
    }

    fixtures::BridgeFiles files;
    fakes::FakeMainLoop loop;
    fakes::FakeProcessLauncher launcher;
    // Built from the members above, so it must stay below them. Reverse destruction then gives up
    // the fixture's hold on the bridge while they still exist.
    std::shared_ptr<AgentBridgeProcess> bridge = AgentBridgeProcess::create({loop, launcher, files.fileSystem});
    std::vector<State> changes;
};

// Puts each key through both acceptsKey and start, so the two cannot come to disagree.
TEST_F(AgentBridgeProcessTest, KeysFollowThePatternAndTheByteLimit) {
    struct Case {
        std::string key;
        bool accepted;
    };
    // The length edges are 39 characters after the prefix (refused), 40 (accepted) and 196
    // (accepted, 200 bytes in all). “aZ09_-” is six characters, so 34 more make 40. The “é” row
    // has 39 + 2 = 41 bytes after the prefix in UTF-8, so its refusal is about the character and
    // not about too few bytes.
    const Case cases[] = {
        {key40, true},
        {"lmf_" + std::string(39, 'a'), false},
        {"lmf_aZ09_-" + std::string(34, 'q'), true},
        {"lmf_" + std::string(196, 'b'), true},
        // Matches the pattern, but 201 bytes.
        {"lmf_" + std::string(197, 'b'), false},
        {"LMF_" + std::string(40, 'a'), false},
        {key40 + "\n", false},
        {" " + key40, false},
        {"lmf_" + std::string(39, 'a') + "é", false},
        {"lmf_" + std::string(40, 'a') + "+", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentBridgeProcess::acceptsKey(c.key), c.accepted) << c.key;
        auto error = bridge->start(files.node, files.script, c.key);
        if (c.accepted) {
            EXPECT_EQ(error, std::nullopt) << c.key;
            // The child has to end, and the loop has to deliver that end, before the next accepted
            // key; otherwise that start would return alreadyRunning.
            launcher.children.back()->exit(ChildExit::success);
            loop.runPending();
        } else {
            ASSERT_TRUE(error.has_value()) << c.key;
            EXPECT_EQ(*error, BridgeError::badKey());
            EXPECT_NE(error->description.find("starts with “lmf_”"), std::string::npos) << error->description;
        }
    }
    // A refused key never reaches a process.
    EXPECT_EQ(launcher.launches.size(), 3u);
}

TEST_F(AgentBridgeProcessTest, TheChildGetsExactlyItsSixVariablesOneArgumentAndTheKitsFolder) {
    launcher.home = "/home/someone";
    auto linked = files.link("runtime", files.node);
    ASSERT_EQ(bridge->start(linked, files.script, key40), std::nullopt);
    ASSERT_EQ(launcher.launches.size(), 1u);
    const auto& launch = launcher.launches[0];
    // The start was given a link named “runtime”, yet the launch records its target: links are
    // resolved before launching. The expected paths are made canonical too, since the temporary
    // directory may itself lie behind a link.
    EXPECT_EQ(launch.executable, std::filesystem::canonical(files.node).string());
    EXPECT_EQ(launch.arguments, std::vector<std::string>{std::filesystem::canonical(files.script).string()});
    EXPECT_EQ(launch.workingDirectory, std::filesystem::canonical(files.root / "kit").string());
    // Compares the whole map, so a variable inherited from the parent fails the test just as a
    // missing one does.
    EXPECT_EQ(launch.environment, (std::map<std::string, std::string>{
                                      {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
                                      {"HOME", "/home/someone"},
                                      {"LUMAFORM_URL", "https://workspace.vantu.example/"},
                                      {"LUMAFORM_API_KEY", key40},
                                      {"LUMAFORM_MCP_PORT", "18811"},
                                      {"LUMAFORM_MCP_NATIVE_LIFECYCLE", "1"},
                                  }));
    EXPECT_EQ(bridge->state(), State::running);
    EXPECT_TRUE(bridge->isActive());
    EXPECT_EQ(changes, std::vector<State>{State::running});
}

TEST_F(AgentBridgeProcessTest, AFailedLaunchEndsFailedWithCodeFive) {
    // Holds for one launch: the second start below succeeds without resetting it.
    launcher.failNext = true;
    auto error = bridge->start(files.node, files.script, key40);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, BridgeError::launchFailed());
    EXPECT_EQ(error->kind, common::ErrorKind::bridge);
    EXPECT_EQ(bridge->state(), State::failed);
    EXPECT_FALSE(bridge->isActive());
    // Running is not reported first, so a listener never sees a child that did not start.
    EXPECT_EQ(changes, std::vector<State>{State::failed});
    // Failed behaves like stopped for the next start.
    EXPECT_EQ(bridge->start(files.node, files.script, key40), std::nullopt);
    EXPECT_EQ(bridge->state(), State::running);
}

TEST_F(AgentBridgeProcessTest, AChildThatEndsByItselfIsStoppedOnZeroAndFailedOtherwise) {
    // Both rounds use the same bridge, so the second also shows that a start works after a normal
    // end.
    for (auto [exit, expected] : {std::pair{ChildExit::success, State::stopped}, {ChildExit::failure, State::failed}}) {
        auto& child = startChild();
        child.exit(exit);
        // The end continues on the main loop.
        EXPECT_EQ(bridge->state(), State::running);
        loop.runPending();
        EXPECT_EQ(bridge->state(), expected);
        EXPECT_FALSE(bridge->isActive());
        EXPECT_TRUE(child.signals.empty());
    }
}

TEST_F(AgentBridgeProcessTest, StopClosesInputSendsTerminateAndKillsAfterTheGracePeriod) {
    auto& child = startChild();
    bool completed = false;
    bridge->stop(AgentBridgeProcess::gracePeriod, [&] { completed = true; });
    EXPECT_EQ(bridge->state(), State::stopping);
    EXPECT_EQ(child.inputCloses, 1);
    EXPECT_EQ(child.signals, std::vector<ChildSignal>{ChildSignal::terminate});
    // Starting again while stopping is refused.
    EXPECT_EQ(bridge->start(files.node, files.script, key40), BridgeError::alreadyRunning());

    // One millisecond short of 185 s, then exactly on it. A change to gracePeriod has to be
    // matched in both steps.
    loop.advance(184999ms);
    EXPECT_EQ(child.signals, std::vector<ChildSignal>{ChildSignal::terminate});
    loop.advance(1ms);
    EXPECT_EQ(child.signals, (std::vector<ChildSignal>{ChildSignal::terminate, ChildSignal::kill}));
    // The kill alone completes nothing: the completion waits until the child's end has been
    // delivered.
    EXPECT_FALSE(completed);

    // Even a failing status after a stop request ends stopped.
    child.exit(ChildExit::failure);
    loop.runPending();
    EXPECT_EQ(bridge->state(), State::stopped);
    EXPECT_TRUE(completed);
    EXPECT_EQ(changes, (std::vector<State>{State::running, State::stopping, State::stopped}));
}

TEST_F(AgentBridgeProcessTest, AChildThatEndsWithinTheGraceIsNeverKilled) {
    auto& child = startChild();
    bridge->stop();
    loop.advance(10s);
    child.exit(ChildExit::success);
    // Delivers the end and then goes far past the 185 s grace, so a kill timer that still acted on
    // this child would show here.
    loop.advance(300s);
    EXPECT_EQ(child.signals, std::vector<ChildSignal>{ChildSignal::terminate});
    EXPECT_EQ(bridge->state(), State::stopped);
}

// A second stop joins the one under way: it neither closes the input nor signals again, and only
// adds its completion.
TEST_F(AgentBridgeProcessTest, ASecondStopKeepsTheFirstGraceAndBothCompletionsRunInOrder) {
    auto& child = startChild();
    std::vector<int> order;
    bridge->stop(10s, [&] { order.push_back(1); });
    loop.advance(5s);
    bridge->stop(1s, [&] { order.push_back(2); });
    EXPECT_EQ(child.inputCloses, 1);
    EXPECT_EQ(child.signals.size(), 1u);
    // The second stop's 1 s would have killed at 6 s. The kill comes at 5 s + 4999 ms + 1 ms = 10
    // s, the first stop's deadline.
    loop.advance(4999ms);
    EXPECT_EQ(child.signals.size(), 1u);
    loop.advance(1ms);
    EXPECT_EQ(child.signals.back(), ChildSignal::kill);
    child.exit(ChildExit::failure);
    loop.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(changes, (std::vector<State>{State::running, State::stopping, State::stopped}));
}

// With nothing to wait for, the completion runs inside the call to stop, before the loop turns,
// and no transition is reported.
TEST_F(AgentBridgeProcessTest, StopWithoutAChildCompletesAtOnce) {
    bool completed = false;
    bridge->stop(AgentBridgeProcess::gracePeriod, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(bridge->state(), State::stopped);
}

TEST_F(AgentBridgeProcessTest, AnEarlierLaunchsEndAndKillTimerChangeNothing) {
    auto& first = startChild();
    // This timer is due at 10 s. The first child ends at once and the second starts, so the 20 s
    // below pass the deadline while only the second is alive.
    bridge->stop(10s);
    first.exit(ChildExit::success);
    loop.runPending();
    auto& second = startChild();
    // The first launch's timer wakes during the second child's life.
    loop.advance(20s);
    EXPECT_TRUE(second.signals.empty());
    // A late end reported again for the first launch is ignored.
    first.onExit(ChildExit::failure);
    loop.runPending();
    EXPECT_EQ(bridge->state(), State::running);
    EXPECT_TRUE(bridge->isActive());
    EXPECT_EQ(bridge->start(files.node, files.script, key40), BridgeError::alreadyRunning());
}

// Unlike stop, this sends no terminate, starts no kill timer and leaves the state alone.
TEST_F(AgentBridgeProcessTest, ParentWillExitClosesInputOnly) {
    auto& child = startChild();
    bridge->parentWillExit();
    EXPECT_EQ(child.inputCloses, 1);
    EXPECT_TRUE(child.signals.empty());
    EXPECT_EQ(bridge->state(), State::running);
    EXPECT_TRUE(loop.pendingTimers() == 0);
}

TEST_F(AgentBridgeProcessTest, ADestroyedSupervisorIgnoresItsChildsEnd) {
    auto& child = startChild();
    auto keep = launcher.children.back();
    // Destroys the bridge while its child still runs. If the exit callback kept the bridge alive,
    // the failure below would add a second entry to changes.
    bridge.reset();
    child.exit(ChildExit::failure);
    loop.runPending();
    EXPECT_EQ(changes, std::vector<State>{State::running});
}

TEST_F(AgentBridgeProcessTest, CheckedFilesResolveLinksAndRequireTheTwoNames) {
    const auto canonicalNode = std::filesystem::canonical(files.node).string();
    const auto canonicalScript = std::filesystem::canonical(files.script).string();
    // A link's own name does not count: this one leads to “node” and is accepted, while node-link
    // leads to “node22” and is refused.
    const auto renamedNode = files.link("bin/runtime-link", files.node);
    const auto node22 = files.write("bin/node22", "#!/bin/sh\n", 0755);
    // Has the right name, so the missing execute permission is what refuses it.
    const auto plainNode = files.write("kit/node", "not executable\n", 0644);
    const auto otherScript = files.write("kit/mcp-http.js", "//\n", 0644);
    const auto linkToNode22 = files.link("bin/node-link", node22);
    // Both directories carry an accepted name, so the name cannot be the reason for their refusal.
    std::filesystem::create_directories(files.root / "dir" / "mcp-http.mjs");
    const auto scriptDirectory = (files.root / "dir" / "mcp-http.mjs").string();
    std::filesystem::create_directories(files.root / "nodes" / "node");
    const auto nodeDirectory = (files.root / "nodes" / "node").string();

    struct Case {
        std::string node, script;
        std::optional<int> code;  // none: accepted
    };
    // Code 1 is for a path that is relative, empty or a directory. Code 2 is for a file that
    // exists but has the wrong name or cannot be executed.
    const Case cases[] = {
        {files.node, files.script, std::nullopt},
        {renamedNode, files.script, std::nullopt},
        {node22, files.script, 2},
        {linkToNode22, files.script, 2},
        {plainNode, files.script, 2},
        {files.node, otherScript, 2},
        {files.node, scriptDirectory, 1},
        {nodeDirectory, files.script, 1},
        {"relative/node", files.script, 1},
        {"", files.script, 1},
    };
    for (const auto& c : cases) {
        auto result = bridge->checkedFiles(c.node, c.script);
        if (!c.code) {
            ASSERT_TRUE(result.ok()) << c.node << " " << c.script;
            EXPECT_EQ(result.value().node, canonicalNode);
            EXPECT_EQ(result.value().script, canonicalScript);
        } else {
            ASSERT_FALSE(result.ok()) << c.node << " " << c.script;
            EXPECT_EQ(result.error().kind, common::ErrorKind::bridge);
            EXPECT_EQ(result.error().code, *c.code) << c.node << " " << c.script;
        }
    }
    EXPECT_EQ(bridge->checkedFiles(node22, files.script).error().description,
              "Choose Node 22.13 or newer and the installed kit’s mcp-http.mjs file.");
    EXPECT_EQ(bridge->checkedFiles(files.node, scriptDirectory).error().description,
              "Choose a local Node executable and the installed kit’s mcp-http.mjs file.");

    // A file that cannot be read is the system's own error, passed on.
    auto missing = bridge->checkedFiles((files.root / "bin" / "gone").string(), files.script);
    ASSERT_FALSE(missing.ok());
    // ENOENT is 2 on Linux, the same number as the bridge's wrong-file code, so callers must look
    // at the kind before the code.
    EXPECT_NE(missing.error().kind, common::ErrorKind::bridge);
    EXPECT_EQ(missing.error().code, ENOENT);

    // The same checks guard `start`.
    EXPECT_EQ(bridge->start(node22, files.script, key40), BridgeError::wrongFiles());
    EXPECT_TRUE(launcher.launches.empty());
}

}  // namespace
}  // namespace vantu::agent
