#pragma once

#include <memory>

#include "gtk/app/Compat.h"

namespace vantu::app {
class CommandRouter;
}

namespace vantu::gtkui {

// The router's commands as the application's actions, with their further keys.
void installCommands(GtkApplication* application, const std::shared_ptr<app::CommandRouter>& router);

}  // namespace vantu::gtkui
