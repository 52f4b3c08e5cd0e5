#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Result.h"
#include "platform/ChildProcess.h"

namespace vantu::platform {

// Everything a child is started with. Nothing else reaches it: no inherited variable, no open
// file but its three standard streams.
struct ChildLaunch {
    std::string executable;
    // The arguments after the program's own name.
    std::vector<std::string> arguments;
    std::string workingDirectory;
    // The child's whole environment.
    std::map<std::string, std::string> environment;
};

// Starts child processes whose standard input is a pipe the parent writes, and whose output and
// errors go to the null device.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // `onExit` runs once, on the main loop, when the child has ended. The error carries the
    // system's own sentence.
    virtual common::Result<std::shared_ptr<ChildProcess>> launch(const ChildLaunch& launch,
                                                                 std::function<void(ChildExit)> onExit) = 0;
    // The user's home directory.
    virtual std::string homeDirectory() const = 0;
};

}  // namespace vantu::platform
