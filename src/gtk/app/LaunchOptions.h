#pragma once

#include <optional>
#include <string>

#include "common/Configuration.h"
#include "gtk/app/AdwApplicationAdapter.h"

namespace vantu::gtkui {

// What one run of the application is started with: the built-in configuration, overridden by a
// development key file when one is given.
struct LaunchOptions {
    common::Configuration configuration = common::Configuration::builtIn();
    RuntimeOptions runtime;
    std::optional<std::string> openedLog;
    std::optional<std::string> testHooksDirectory;
};

// Reads the development key file over `options`; answers a sentence when it cannot be read.
std::optional<std::string> readLaunchKeyFile(const std::string& path, LaunchOptions& options);

}  // namespace vantu::gtkui
