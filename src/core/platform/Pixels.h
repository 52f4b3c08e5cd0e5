#pragma once

#include <cstdint>
#include <vector>

namespace vantu::platform {

// A raster the core painted for the toolkit to show: rows of 32-bit pixels, premultiplied
// alpha, in native byte order with alpha in the high byte (cairo's and GDK's ARGB32 layout).
struct Pixels {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> data;
};

}  // namespace vantu::platform
