#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "capture/PngCodec.h"
#include "platform/WebView.h"

namespace vantu::capture::test {

struct Rgba {
    int red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Rgba&) const = default;
};

// A synthetic capture: `width` × `height` pixels whose colour `paint` gives for each pixel
// (x from the left, y from the top), at `scale` pixels a point.
inline platform::Image syntheticImage(int width, int height, double scale,
                                      const std::function<Rgba(int x, int y)>& paint) {
    auto pixels = PngCodec::blank(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.data.data() + static_cast<std::size_t>(y) * pixels.stride);
        for (int x = 0; x < width; ++x) {
            const Rgba c = paint(x, y);
            row[x] = static_cast<std::uint32_t>(c.alpha) << 24 | static_cast<std::uint32_t>(c.red) << 16 |
                     static_cast<std::uint32_t>(c.green) << 8 | static_cast<std::uint32_t>(c.blue);
        }
    }
    return {width, height, scale, *PngCodec::encode(pixels)};
}

inline platform::Image whiteImage(int width, int height, double scale = 1) {
    return syntheticImage(width, height, scale, [](int, int) { return Rgba{255, 255, 255, 255}; });
}

// A pattern in which neighbouring pixels differ, so that pixellation shows.
inline platform::Image noiseImage(int width, int height, double scale = 1) {
    return syntheticImage(width, height, scale, [](int x, int y) {
        const unsigned h = static_cast<unsigned>(x * 73856093u ^ y * 19349663u);
        return Rgba{static_cast<int>(h % 256), static_cast<int>((h / 256) % 256), static_cast<int>((h / 65536) % 256),
                    255};
    });
}

// The unpremultiplied colour of a pixel (x from the left, y from the top).
inline Rgba pixelAt(const platform::Pixels& pixels, int x, int y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(pixels.data.data() + static_cast<std::size_t>(y) * pixels.stride);
    const std::uint32_t p = row[x];
    const int a = static_cast<int>(p >> 24);
    auto channel = [a](std::uint32_t v) { return a ? static_cast<int>((v * 255 + a / 2) / a) : 0; };
    return {channel((p >> 16) & 0xFF), channel((p >> 8) & 0xFF), channel(p & 0xFF), a};
}

inline bool isRed(Rgba c) { return c.red > 180 && c.green < 90 && c.blue < 90; }
inline bool isBlack(Rgba c) { return c.red < 10 && c.green < 10 && c.blue < 10 && c.alpha == 255; }

}  // namespace vantu::capture::test
