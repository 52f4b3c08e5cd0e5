/*
 * Checks how the drawing method is chosen from an environment value, a stored setting and the
 * presence of a GPU, and how that choice affects scrollbars. The inputs are passed in as
 * arguments, so the tests need no real environment or graphics device.
 */
#include "app/RenderingChoice.h"

#include <gtest/gtest.h>

#include "fakes/FakeSettingsStore.h"

namespace vantu::app {
namespace {

TEST(RenderingChoice, TheEnvironmentWinsOverTheSettingAndAutoFollowsTheGPU) {
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        std::optional<std::string> environment;
        bool renderNode;
        Renderer expected;
    };
    // Cases that name a renderer pair it with the opposite GPU state, such as "gpu" with no render
    // node, so the result cannot come from automatic detection by accident.
    const std::vector<Case> cases{
        {"nothing chosen, no GPU", std::nullopt, std::nullopt, false, Renderer::cpu},
        {"nothing chosen, a GPU", std::nullopt, std::nullopt, true, Renderer::gpu},
        {"setting cpu", "cpu", std::nullopt, true, Renderer::cpu},
        {"setting gpu", "gpu", std::nullopt, false, Renderer::gpu},
        {"setting auto", "auto", std::nullopt, true, Renderer::gpu},
        {"environment over setting", "cpu", "gpu", false, Renderer::gpu},
        {"empty environment keeps the setting", "cpu", "", true, Renderer::cpu},
        {"unknown word is auto", "fast", std::nullopt, false, Renderer::cpu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeSettingsStore settings;
        // An unset case leaves the key out altogether, which differs from storing an empty word.
        if (c.setting) settings.values[renderingKey] = *c.setting;
        EXPECT_EQ(chooseRenderer(settings, c.environment, c.renderNode), c.expected);
    }
}

// The desktop's answer has three states. No answer and false both leave classic scrollbars on for
// CPU drawing, and true turns them off; with the GPU they are off even when the desktop says
// nothing.
TEST(RenderingChoice, ClassicScrollbarsOnlyForCPUDrawingUnlessTheDesktopAsks) {
    EXPECT_TRUE(prefersClassicScrollbars(Renderer::cpu, std::nullopt));
    EXPECT_TRUE(prefersClassicScrollbars(Renderer::cpu, false));
    EXPECT_FALSE(prefersClassicScrollbars(Renderer::cpu, true));
    EXPECT_FALSE(prefersClassicScrollbars(Renderer::gpu, std::nullopt));
}

}  // namespace
}  // namespace vantu::app
