#pragma once

#include "common/Translate.h"

namespace vantu::shell::PanelLabels {

// The panel bar's two modes, as their buttons and tooltips read.
inline constexpr const char* canvas = N_("Canvas");
inline constexpr const char* browser = N_("Browser");
// The accessible name of the bar that switches between them.
inline constexpr const char* panelBar = N_("Workspace panels");
// The accessibility value of the selected mode's button.
inline constexpr const char* selectedValue = N_("Selected");

}  // namespace vantu::shell::PanelLabels
