// The annotated export against a plain PNG encode of the same capture: a 2,880 × 1,800 pixel page
// (1,440 × 900 points at 2 pixels a point) with 200 marks of every kind, mosaic included. Prints
// one Markdown table; exits 1 when the export takes more than 1.5 times the plain encode or the
// pixellated copy is made more than once for the canvas.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "capture/AnnotationView.h"
#include "capture/PngCodec.h"

namespace {

using vantu::capture::AnnotationTool;
using vantu::capture::AnnotationView;
using Clock = std::chrono::steady_clock;

// A page-like picture: flat panels, a gradient header, rows of "text" strokes and a photo-like
// block of noise, so that PNG compression works as hard as on a real page.
vantu::platform::Pixels pagePixels(int width, int height) {
    auto pixels = vantu::capture::PngCodec::blank(width, height);
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.data.data() + static_cast<std::size_t>(y) * pixels.stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t r = 246, g = 246, b = 248;
            if (y < 160) {
                r = 40 + x * 60 / width;
                g = 60 + y / 4;
                b = 120;
            } else if (x > 1900 && x < 2700 && y > 300 && y < 1100) {
                seed = seed * 1103515245u + 12345u;
                const unsigned v = (seed >> 16) & 0x3F;
                r = 90 + v + x % 50;
                g = 120 + v;
                b = 80 + (y % 70);
            } else if ((y / 24) % 3 == 0 && (x / 9) % 7 != 0 && x > 160 && x < 1800) {
                r = g = b = 40;
            }
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

AnnotationView::Marks twoHundredMarks() {
    AnnotationView::Marks marks;
    const AnnotationTool kinds[] = {AnnotationTool::rectangle, AnnotationTool::ellipse, AnnotationTool::arrow,
                                    AnnotationTool::line,      AnnotationTool::brush,   AnnotationTool::text,
                                    AnnotationTool::tag,       AnnotationTool::mosaic,  AnnotationTool::redact};
    for (int i = 0; i < 200; ++i) {
        const AnnotationTool tool = kinds[i % 9];
        const double x = 0.05 + (i % 20) * 0.045, y = 0.05 + (i / 20) * 0.09;
        AnnotationView::Mark mark{tool, {{x, y}, {x + 0.04, y + 0.07}}, ""};
        if (tool == AnnotationTool::brush)
            for (int k = 0; k < 40; ++k) mark.points.push_back({x + k * 0.001, y + (k % 5) * 0.01});
        if (tool == AnnotationTool::text) mark = {tool, {{x, y}}, "Note " + std::to_string(i)};
        if (tool == AnnotationTool::tag) mark = {tool, {{x, y}}, std::to_string(i)};
        marks.push_back(std::move(mark));
    }
    return marks;
}

template <typename F>
double medianMilliseconds(int runs, F&& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    constexpr int width = 2880, height = 1800, runs = 7;
    const auto pixels = pagePixels(width, height);
    const auto png = *vantu::capture::PngCodec::encode(pixels);
    AnnotationView view(vantu::platform::Image{width, height, 2, png});
    view.marks = twoHundredMarks();

    std::size_t plainBytes = 0, annotatedBytes = 0;
    // The first export also makes the pixellated copy; later ones reuse it.
    const double first = medianMilliseconds(1, [&] { annotatedBytes = view.png()->size(); });
    const double plain =
        medianMilliseconds(runs, [&] { plainBytes = vantu::capture::PngCodec::encode(pixels)->size(); });
    const double annotated = medianMilliseconds(runs, [&] { annotatedBytes = view.png()->size(); });
    const double ratio = annotated / plain;
    std::printf("| capture export (2,880 × 1,800, 200 marks) | median of %d |\n|---|---|\n", runs);
    std::printf("| plain PNG encode | %.1f ms (%zu bytes) |\n", plain, plainBytes);
    std::printf("| annotated PNG export | %.1f ms (%zu bytes) |\n", annotated, annotatedBytes);
    std::printf("| first annotated export (pixellation included) | %.1f ms |\n", first);
    std::printf("| export ÷ plain encode | %.2f (goal ≤ 1.50) |\n", ratio);
    std::printf("| pixellated copies made | %d (goal 1) |\n", view.mosaicComputations());
    return ratio <= 1.5 && view.mosaicComputations() == 1 ? 0 : 1;
}
