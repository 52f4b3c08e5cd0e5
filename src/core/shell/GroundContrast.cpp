#include "shell/GroundContrast.h"

#include <algorithm>
#include <cmath>

namespace vantu::shell::GroundContrast {

namespace {

double linear(double component) {
    const double c = std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Where black and white symbols contrast equally with the ground: (L + 0.05) / 0.05 equals
// 1.05 / (L + 0.05) at L = sqrt(1.05 * 0.05) - 0.05.
const double evenContrast = std::sqrt(1.05 * 0.05) - 0.05;

}  // namespace

double relativeLuminance(const platform::Color& color) {
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

platform::Appearance appearanceOn(const platform::Color& ground) {
    return relativeLuminance(ground) > evenContrast ? platform::Appearance::light : platform::Appearance::dark;
}

}  // namespace vantu::shell::GroundContrast
