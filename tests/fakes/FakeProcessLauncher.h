/*
 * Stands in for starting real processes: each successful launch gives a child that stays running
 * until the test calls `exit` on it. The launcher keeps the launch requests and the children, so a
 * test can check what was asked and then play the child's end.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/ProcessLauncher.h"

namespace vantu::fakes {

class FakeChildProcess : public platform::ChildProcess {
public:
    bool isRunning() const override { return running; }
    void closeInput() override { ++inputCloses; }
    void sendSignal(platform::ChildSignal signal) override { signals.push_back(signal); }

    // Ends the child as the platform reports it: the end reaches the supervisor on the loop.
    void exit(platform::ChildExit how) {
        // Cleared first, so a callback that asks `isRunning` already sees the child as ended.
        running = false;
        if (onExit) onExit(how);
    }

    bool running = true;
    int inputCloses = 0;
    std::vector<platform::ChildSignal> signals;
    std::function<void(platform::ChildExit)> onExit;
};

// Records every launch; the next one fails when `failNext` is set.
class FakeProcessLauncher : public platform::ProcessLauncher {
public:
    common::Result<std::shared_ptr<platform::ChildProcess>> launch(
        const platform::ChildLaunch& launch, std::function<void(platform::ChildExit)> onExit) override {
        // Recorded before the failure check: a failed launch adds to `launches` but not to
        // `children`, so their indexes can differ.
        launches.push_back(launch);
        if (failNext) {
            failNext = false;
            return common::Error{common::ErrorKind::toolkit, 8, "Exec format error."};
        }
        auto child = std::make_shared<FakeChildProcess>();
        child->onExit = std::move(onExit);
        children.push_back(child);
        return std::shared_ptr<platform::ChildProcess>(child);
    }
    std::string homeDirectory() const override { return home; }

    std::string home = "/home/tester";
    bool failNext = false;
    std::vector<platform::ChildLaunch> launches;
    std::vector<std::shared_ptr<FakeChildProcess>> children;
};

}  // namespace vantu::fakes
