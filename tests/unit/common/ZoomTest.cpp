/*
 * Checks that Zoom::stepped adds a step and holds the result within the given range.
 */
#include "common/Zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantu::common {
namespace {

// From 0.65, a step of 0.1 down gives 0.55, which the workspace range lifts to 0.6 and the browser
// page range keeps. NaN compares false with everything, so an ordinary clamp would let it through.
TEST(ZoomTest, AStepStaysInsideItsRangeAndANonNumberComesBackToTheSmallest) {
    struct Case {
        double current, by;
        Zoom::Range range;
        double expected;
    } cases[] = {
        {1.0, Zoom::step, Zoom::workspace, 1.1},
        {1.95, Zoom::step, Zoom::workspace, 2.0},
        {0.65, -Zoom::step, Zoom::workspace, 0.6},
        {0.65, -Zoom::step, Zoom::browserPage, 0.55},
        {0.55, -Zoom::step, Zoom::browserPage, 0.5},
        {std::numeric_limits<double>::quiet_NaN(), Zoom::step, Zoom::workspace, 0.6},
        {std::numeric_limits<double>::infinity(), Zoom::step, Zoom::browserPage, 2.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Zoom::stepped(c.current, c.by, c.range), c.expected, 1e-9) << c.current << " " << c.by;
}

}  // namespace
}  // namespace vantu::common
