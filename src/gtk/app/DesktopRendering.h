#pragma once

#include <optional>

namespace vantu::gtkui::DesktopRendering {

// What the machine and the desktop say about drawing; the choice itself is the core's.

// Whether the machine has a GPU render node.
bool hasRenderNode();
// Whether the desktop explicitly asks for overlay scrollbars or against them: GNOME's interface
// setting when the user has set it, else a GTK settings file that names it. None: no preference.
std::optional<bool> overlayScrolling();

}  // namespace vantu::gtkui::DesktopRendering
