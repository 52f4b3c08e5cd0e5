// The agent bridge's supervisor over a real child started through GSubprocess: the child is a
// small shell script named "node" that writes down what it was given. The supervisor's timers run
// in virtual time; the child's end arrives through GLib's main context.

#include "gtk/app/GioProcessLauncher.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/AgentBridgeProcess.h"
#include "common/Configuration.h"
#include "fakes/FakeMainLoop.h"
#include "unit/agent/BridgeFilesFixture.h"

namespace vantu::gtkui {
namespace {

using agent::AgentBridgeProcess;
using State = AgentBridgeProcess::State;
using namespace std::chrono_literals;

const std::string key = "lmf_" + std::string(20, 'x') + "-_" + std::string(20, '7');

// Records its environment exactly as it was started, its arguments, folder and streams.
const std::string recording = R"(#!/bin/sh
d=$(dirname "$0")
tr '\0' '\n' < /proc/$$/environ > "$d/environment"
printf '%s\n' "$@" > "$d/arguments"
pwd -P > "$d/folder"
i=$(readlink /proc/$$/fd/0); o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2)
printf '%s\n' "$i" "$o" "$e" > "$d/streams"
)";

// Written once the script has set itself up, so the test knows it may go on.
const std::string ready = "echo > \"$d/ready\"\n";

// Runs the GLib context until `done` holds, within a generous bound so a broken child cannot
// hang the suite.
template <typename Predicate>
bool runUntil(fakes::FakeMainLoop& loop, Predicate done) {
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        loop.runPending();
        if (!done()) g_usleep(2000);
    }
    return true;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real launcher, with every signal the supervisor sends written down.
class RecordingLauncher : public platform::ProcessLauncher {
public:
    class Child : public platform::ChildProcess {
    public:
        Child(std::shared_ptr<platform::ChildProcess> real, std::vector<platform::ChildSignal>& sent)
            : real_(std::move(real)), sent_(sent) {}
        bool isRunning() const override { return real_->isRunning(); }
        void closeInput() override { real_->closeInput(); }
        void sendSignal(platform::ChildSignal signal) override {
            sent_.push_back(signal);
            real_->sendSignal(signal);
        }

    private:
        std::shared_ptr<platform::ChildProcess> real_;
        std::vector<platform::ChildSignal>& sent_;
    };

    common::Result<std::shared_ptr<platform::ChildProcess>> launch(
        const platform::ChildLaunch& launch, std::function<void(platform::ChildExit)> onExit) override {
        auto launched = real.launch(launch, std::move(onExit));
        if (!launched) return launched.error();
        return std::shared_ptr<platform::ChildProcess>(std::make_shared<Child>(launched.value(), sent));
    }
    std::string homeDirectory() const override { return real.homeDirectory(); }

    GioProcessLauncher real;
    std::vector<platform::ChildSignal> sent;
};

class GioProcessLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        ASSERT_FALSE(common::installConfiguration(config));
        bridge->onChange = [this](State state) { changes.push_back(state); };
        g_setenv("VANTU_SHOULD_NOT_LEAK", "inherited", TRUE);
    }

    // `setup` runs before the script reports ready, `body` after.
    void startWith(const std::string& setup, const std::string& body) {
        std::filesystem::remove(files.root / "bin" / "ready");
        files.write("bin/node", recording + setup + ready + body, 0755);
        ASSERT_EQ(bridge->start(files.node, files.script, key), std::nullopt);
        ASSERT_TRUE(runUntil(loop, [&] { return std::filesystem::exists(files.root / "bin" / "ready"); }));
    }

    agent::fixtures::BridgeFiles files;
    fakes::FakeMainLoop loop;
    RecordingLauncher launcher;
    std::shared_ptr<AgentBridgeProcess> bridge = AgentBridgeProcess::create({loop, launcher, files.fileSystem});
    std::vector<State> changes;
};

TEST_F(GioProcessLauncherTest, TheChildGetsOnlyItsSixVariablesOneArgumentTheKitFolderAndAPipe) {
    startWith("", "cat > /dev/null\nexit 0\n");
    auto environment = read(files.root / "bin" / "environment");
    std::vector<std::string> lines;
    std::istringstream in(environment);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "HOME=" + std::string(g_get_home_dir()),
                         "LUMAFORM_API_KEY=" + key,
                         "LUMAFORM_MCP_NATIVE_LIFECYCLE=1",
                         "LUMAFORM_MCP_PORT=18811",
                         "LUMAFORM_URL=https://workspace.vantu.example/",
                         "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
                     }));
    EXPECT_EQ(read(files.root / "bin" / "arguments"), std::filesystem::canonical(files.script).string() + "\n");
    EXPECT_EQ(read(files.root / "bin" / "folder"), std::filesystem::canonical(files.root / "kit").string() + "\n");
    auto streams = read(files.root / "bin" / "streams");
    EXPECT_EQ(streams.rfind("pipe:", 0), 0u) << streams;
    EXPECT_NE(streams.find("\n/dev/null\n/dev/null\n"), std::string::npos) << streams;

    // Closing its input is what ends it here: a clean end, and no signal was needed.
    bridge->parentWillExit();
    ASSERT_TRUE(runUntil(loop, [&] { return !bridge->isActive(); }));
    EXPECT_EQ(bridge->state(), State::stopped);
    EXPECT_TRUE(launcher.sent.empty());
}

TEST_F(GioProcessLauncherTest, ExitStatusZeroIsStoppedAndOneIsFailed) {
    for (auto [status, expected] : {std::pair{"0", State::stopped}, {"1", State::failed}}) {
        startWith("", std::string("exit ") + status + "\n");
        ASSERT_TRUE(runUntil(loop, [&] { return !bridge->isActive(); }));
        EXPECT_EQ(bridge->state(), expected) << status;
    }
}

TEST_F(GioProcessLauncherTest, AChildThatIgnoresTerminateIsKilledWhenTheGraceEnds) {
    startWith("trap 'echo terminate >> \"$d/signals\"' TERM\n", "while :; do sleep 0.05; done\n");
    bridge->stop();
    ASSERT_EQ(bridge->state(), State::stopping);
    ASSERT_TRUE(runUntil(loop, [&] { return read(files.root / "bin" / "signals") == "terminate\n"; }));

    loop.advance(184s);
    // It has handled the signal and goes on: give it a moment to prove it does not end.
    int turns = 0;
    runUntil(loop, [&] { return ++turns > 50 || !bridge->isActive(); });
    EXPECT_TRUE(bridge->isActive());
    EXPECT_EQ(bridge->state(), State::stopping);

    EXPECT_EQ(launcher.sent, std::vector<platform::ChildSignal>{platform::ChildSignal::terminate});
    loop.advance(1s);
    EXPECT_EQ(launcher.sent,
              (std::vector<platform::ChildSignal>{platform::ChildSignal::terminate, platform::ChildSignal::kill}));
    ASSERT_TRUE(runUntil(loop, [&] { return !bridge->isActive(); }));
    EXPECT_EQ(bridge->state(), State::stopped);
    EXPECT_EQ(changes, (std::vector<State>{State::running, State::stopping, State::stopped}));
}

TEST_F(GioProcessLauncherTest, AChildThatEndsOnTerminateIsNeverKilled) {
    startWith("trap 'echo terminate >> \"$d/signals\"; exit 0' TERM\n", "while :; do sleep 0.05; done\n");
    bool completed = false;
    bridge->stop(AgentBridgeProcess::gracePeriod, [&] { completed = true; });
    ASSERT_TRUE(runUntil(loop, [&] { return completed; }));
    EXPECT_EQ(read(files.root / "bin" / "signals"), "terminate\n");
    EXPECT_EQ(bridge->state(), State::stopped);
    // The timer still wakes, and finds nothing to kill.
    loop.advance(200s);
    EXPECT_EQ(launcher.sent, std::vector<platform::ChildSignal>{platform::ChildSignal::terminate});
    EXPECT_EQ(changes, (std::vector<State>{State::running, State::stopping, State::stopped}));
}

TEST_F(GioProcessLauncherTest, ARuntimeThatCannotRunFailsTheLaunch) {
    // Its interpreter does not exist, so the system cannot run it.
    files.write("bin/node", "#!/nonexistent/interpreter\n", 0755);
    EXPECT_EQ(bridge->start(files.node, files.script, key), agent::BridgeError::launchFailed());
    EXPECT_EQ(bridge->state(), State::failed);
}

}  // namespace
}  // namespace vantu::gtkui
