#pragma once

#include "platform/ProcessLauncher.h"

namespace vantu::gtkui {

// Starts children with GSubprocess: exactly the given environment, the given working directory,
// standard input a pipe, output and errors to the null device, no other descriptor inherited.
class GioProcessLauncher : public platform::ProcessLauncher {
public:
    common::Result<std::shared_ptr<platform::ChildProcess>> launch(
        const platform::ChildLaunch& launch, std::function<void(platform::ChildExit)> onExit) override;
    std::string homeDirectory() const override;
};

}  // namespace vantu::gtkui
