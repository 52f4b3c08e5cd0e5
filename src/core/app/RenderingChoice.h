#pragma once

#include <optional>
#include <string>

#include "platform/SettingsStore.h"

namespace vantu::app {

enum class Renderer { cpu, gpu };

// Software GL costs memory and CPU for nothing, so without a GPU render node the engine and the
// toolkit draw with the CPU; a real GPU keeps the engine's choice. The environment variable
// (`environment`, VANTU_RENDERING) wins over the setting "lumaformRendering"; each is "cpu",
// "gpu" or "auto".
Renderer chooseRenderer(const platform::SettingsStore& settings, const std::optional<std::string>& environment,
                        bool hasRenderNode);

// Drawn by the CPU, every frame of the engine's overlay-scrollbar fade repaints the whole window:
// about a core for three seconds after each load and each scroll. Classic scrollbars do not fade,
// so they are the default then; a desktop that asks for overlay scrollbars keeps them.
bool prefersClassicScrollbars(Renderer renderer, std::optional<bool> desktopAsksForOverlayScrollbars);

inline constexpr const char* renderingKey = "lumaformRendering";

}  // namespace vantu::app
