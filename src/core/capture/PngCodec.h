#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Pixels.h"

namespace vantu::capture::PngCodec {

// Transparent pixels of that size, in the layout every raster here uses.
platform::Pixels blank(int width, int height);
// The PNG's pixels, or none when it cannot be read.
std::optional<platform::Pixels> decode(const std::vector<std::uint8_t>& png);
// The pixels as PNG with alpha, or none when they cannot be encoded.
std::optional<std::vector<std::uint8_t>> encode(const platform::Pixels& pixels);

}  // namespace vantu::capture::PngCodec
