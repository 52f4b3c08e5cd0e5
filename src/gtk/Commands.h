#pragma once

#include <memory>

#include "gtk/Compat.h"

namespace vantu::app {
class AppDelegate;
}

namespace vantu::gtkui {

// The application's commands as actions with their keyboard shortcuts.
void installCommands(AdwApplication* application, const std::shared_ptr<app::AppDelegate>& delegate);

}  // namespace vantu::gtkui
