/*
 * Settles the renderer from environment, setting and hardware, then the scrollbar style from that
 * renderer.
 */
#include "app/RenderingChoice.h"

namespace vantu::app {

Renderer chooseRenderer(const platform::SettingsStore& settings, const std::optional<std::string>& environment,
                        bool hasRenderNode) {
    std::string choice = settings.text(renderingKey).value_or("auto");
    if (environment && !environment->empty()) choice = *environment;
    if (choice == "cpu") return Renderer::cpu;
    if (choice == "gpu") return Renderer::gpu;
    // Reached by "auto" and by any unknown word: "auto" in the environment over a "cpu" setting
    // still gives gpu when a render node exists.
    return hasRenderNode ? Renderer::gpu : Renderer::cpu;
}

bool prefersClassicScrollbars(Renderer renderer, std::optional<bool> desktopAsksForOverlayScrollbars) {
    return renderer == Renderer::cpu && !desktopAsksForOverlayScrollbars.value_or(false);
}

}  // namespace vantu::app
