#pragma once

#include "platform/Geometry.h"

namespace vantu::shell {

// Which way controls drawn on a coloured ground must go to be read: light symbols on a dark
// ground, dark ones on a light ground.
namespace GroundContrast {

// The sRGB colour's relative luminance, 0 for black to 1 for white (WCAG 2).
double relativeLuminance(const platform::Color& color);

// The appearance whose controls read on `ground`: dark for a dark ground (light controls), light
// for a light one. An opaque ground is assumed; components outside 0…1 are clamped.
platform::Appearance appearanceOn(const platform::Color& ground);

}  // namespace GroundContrast
}  // namespace vantu::shell
