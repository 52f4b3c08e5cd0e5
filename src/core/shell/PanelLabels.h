#pragma once

namespace vantu::shell::PanelLabels {

// The panel bar's two modes, as their buttons and tooltips read.
inline constexpr const char* canvas = "Canvas";
inline constexpr const char* browser = "Browser";
// The accessible name of the bar that switches between them.
inline constexpr const char* panelBar = "Workspace panels";
// The accessibility value of the selected mode's button.
inline constexpr const char* selectedValue = "Selected";

}  // namespace vantu::shell::PanelLabels
