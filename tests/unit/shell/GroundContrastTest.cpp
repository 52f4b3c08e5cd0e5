// Which way a window's controls go on the colour under them.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "shell/GroundContrast.h"

namespace vantu::shell {
namespace {

using platform::Appearance;
using platform::Color;

Color rgb(double r, double g, double b) { return {r / 255, g / 255, b / 255, 1}; }

TEST(GroundContrastTest, ControlsGoLightOnDarkGroundsAndDarkOnLightOnes) {
    struct Case {
        std::string name;
        Color ground;
        Appearance appearance;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {"black", rgb(0, 0, 0), Appearance::dark},
        {"white", rgb(255, 255, 255), Appearance::light},
        {"the studio's canvas, the dark workspace ground", rgb(16, 27, 27), Appearance::dark},
        {"the light workspace ground", rgb(247, 250, 248), Appearance::light},
        // Green weighs most and blue least in what the eye reads as light.
        {"pure blue", rgb(0, 0, 255), Appearance::dark},
        {"pure red", rgb(255, 0, 0), Appearance::light},
        {"pure green", rgb(0, 255, 0), Appearance::light},
        {"yellow", rgb(255, 255, 0), Appearance::light},
        // Either side of the grey where black and white contrast alike (about 118 of 255).
        {"grey just below even contrast", rgb(116, 116, 116), Appearance::dark},
        {"grey just above even contrast", rgb(120, 120, 120), Appearance::light},
        {"components past white are white", {2, 2, 2, 1}, Appearance::light},
        {"components below black are black", {-1, -1, -1, 1}, Appearance::dark},
        {"a component that is no number counts as none", {nan, nan, nan, 1}, Appearance::dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroundContrast::appearanceOn(c.ground), c.appearance);
    }
}

TEST(GroundContrastTest, LuminanceRunsFromBlackToWhiteOnTheLinearisedComponents) {
    EXPECT_DOUBLE_EQ(GroundContrast::relativeLuminance(rgb(0, 0, 0)), 0);
    EXPECT_NEAR(GroundContrast::relativeLuminance(rgb(255, 255, 255)), 1, 1e-12);
    EXPECT_NEAR(GroundContrast::relativeLuminance(rgb(0, 0, 255)), 0.0722, 1e-12);
    // sRGB 128 is about a fifth of white's light, not half.
    EXPECT_NEAR(GroundContrast::relativeLuminance(rgb(128, 128, 128)), 0.2158605, 1e-6);
}

}  // namespace
}  // namespace vantu::shell
