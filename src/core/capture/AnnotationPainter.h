#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>

#include "capture/AnnotationView.h"

namespace vantu::capture {

// The cairo side of the canvas: the decoded image, its pixellated copy (made once), the screen's
// background layer and the one routine that paints marks for the screen and the export alike.
// Private to the capture module; nothing outside it sees a cairo type.
class AnnotationPainter {
public:
    explicit AnnotationPainter(const std::vector<std::uint8_t>& png);
    ~AnnotationPainter();
    AnnotationPainter(const AnnotationPainter&) = delete;
    AnnotationPainter& operator=(const AnnotationPainter&) = delete;

    bool hasBitmap() const { return image_ != nullptr; }
    int pixelWidth() const { return image_ ? cairo_image_surface_get_width(image_) : 0; }
    int pixelHeight() const { return image_ ? cairo_image_surface_get_height(image_) : 0; }

    struct Screen {
        platform::Size frame;
        double scale = 1;
        platform::Rect imageRect;
        platform::Color background;
        platform::Color accent;
        // The selection outline's rectangle in view points.
        std::optional<platform::Rect> outline;
    };
    platform::Pixels drawScreen(const Screen& screen, const AnnotationView::Marks& marks, platform::Size imageSize);
    std::optional<std::vector<std::uint8_t>> exportPNG(const AnnotationView::Marks& marks, platform::Size imageSize);
    int mosaicComputations() const { return mosaicComputations_; }
    // A note's text box in the export, as fractions of the image's pixel size.
    static platform::Size noteExtent(const std::string& text, platform::Size imageSize, platform::Size pixelSize);

    // Paints `marks` into `target` (in the units of `cr`); every size derives from the target's
    // width over the image's width in points.
    void drawMarks(cairo_t* cr, const AnnotationView::Marks& marks, platform::Rect target, platform::Size imageSize);

private:
    cairo_surface_t* mosaic();

    cairo_surface_t* image_ = nullptr;
    cairo_surface_t* mosaic_ = nullptr;
    bool mosaicTried_ = false;
    int mosaicComputations_ = 0;
    // The background and the fitted image for the last screen geometry.
    cairo_surface_t* base_ = nullptr;
    platform::Size baseFrame_;
    double baseScale_ = 0;
    platform::Color baseBackground_;
};

}  // namespace vantu::capture
