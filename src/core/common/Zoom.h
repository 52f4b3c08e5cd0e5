#pragma once

#include <algorithm>

namespace vantu::common::Zoom {

// One press of Zoom In or Zoom Out.
inline constexpr double step = 0.1;

struct Range {
    double smallest;
    double largest;
};

// The workspace and its editor windows.
inline constexpr Range workspace{0.6, 2.0};
// The browser panel's pages, which may shrink a little further.
inline constexpr Range browserPage{0.5, 2.0};

// The zoom `by` away from `current`, kept inside `range`; a zoom that is no number comes back to
// the smallest.
inline double stepped(double current, double by, Range range) {
    const double next = current + by;
    if (!(next >= range.smallest)) return range.smallest;
    return std::min(next, range.largest);
}

}  // namespace vantu::common::Zoom
