/*
 * Decodes a PNG into one ARGB32 cairo surface, paints annotation marks over it and encodes the
 * result as PNG again. The screen path copies a cached layer of background and fitted image into a
 * fresh pixel buffer, then adds the marks and the selection outline. The export path paints the
 * image at its own pixel size and then the marks. Both go through drawMarks, which takes its
 * geometry from a target rectangle, and both share one pixellated copy, built when a mosaic mark
 * is first painted. The PngCodec functions at the end reuse the same surface helpers for plain
 * pixel buffers.
 */
#include "capture/AnnotationPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <pango/pangocairo.h>

#include "capture/PngCodec.h"

namespace vantu::capture {
namespace {

using platform::Point;
using platform::Rect;

// The desktop's red (outlines, notes and tag discs), as GNOME's palette names it.
constexpr platform::Color markRed{0.878, 0.106, 0.141, 1};
// CIPixellate's default centre, through which the cell grid passes: this many pixels in from the
// left edge and up from the bottom edge.
constexpr double mosaicAnchor = 150;
// The image's width over this count gives the cell side until the smallest cell takes over: 1920
// pixels give cells of 32, while 600 would give 10 and so get 16.
constexpr double mosaicCellsAcross = 60;
constexpr double mosaicSmallestCell = 16;
constexpr const char* fontFamily = "Sans";

// Read position within a PNG held in memory. It refers to the caller's bytes and must not outlive
// them.
struct Reader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
};

// Read callback for cairo. `at` never passes the end, so the subtraction cannot wrap; a request
// for more than is left fails without copying, and a truncated PNG ends as a decoding error.
cairo_status_t readPNG(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Write callback for cairo: appends each chunk to the vector passed as the closure, which ends up
// holding the whole PNG in order.
cairo_status_t writePNG(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::vector<std::uint8_t>*>(closure)->insert(static_cast<std::vector<std::uint8_t>*>(closure)->end(),
                                                             data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// A surface decoded from PNG, converted to ARGB32 so every caller reads one layout; none on failure.
cairo_surface_t* decodeSurface(const std::vector<std::uint8_t>& png) {
    if (png.empty()) return nullptr;
    Reader reader{png};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readPNG, &reader);
    // cairo hands back a surface object even on failure, so success shows in the status, and the
    // error surface is released like any other.
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    // A PNG without transparency typically arrives as RGB24, whose top byte holds no alpha.
    // Painting it into an ARGB32 surface gives every pixel a real alpha, which the direct pixel
    // reads in mosaic() depend on.
    if (cairo_image_surface_get_format(decoded) == CAIRO_FORMAT_ARGB32) return decoded;
    const int width = cairo_image_surface_get_width(decoded), height = cairo_image_surface_get_height(decoded);
    cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(converted);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    if (cairo_surface_status(converted) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(converted);
        return nullptr;
    }
    return converted;
}

// A write error discards what was collected, so callers get a whole PNG or none.
std::optional<std::vector<std::uint8_t>> encodeSurface(cairo_surface_t* surface) {
    std::vector<std::uint8_t> bytes;
    if (cairo_surface_write_to_png_stream(surface, writePNG, &bytes) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return bytes;
}

// Wraps the pixels' own memory; the surface must not outlive them.
cairo_surface_t* surfaceOver(platform::Pixels& pixels) {
    return cairo_image_surface_create_for_data(pixels.data.data(), CAIRO_FORMAT_ARGB32, pixels.width, pixels.height,
                                               pixels.stride);
}

void setColor(cairo_t* cr, platform::Color color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void addRect(cairo_t* cr, Rect r) { cairo_rectangle(cr, r.x, r.y, r.width, r.height); }

// The oval inscribed in `box`; a box without width or height gives its one line.
void addOval(cairo_t* cr, Rect box) {
    // A side of zero would make the scale below non-invertible and put the context into an error
    // state, after which it draws nothing more.
    if (box.width <= 0 || box.height <= 0) {
        cairo_move_to(cr, box.x, box.y);
        cairo_line_to(cr, box.x + box.width, box.y + box.height);
        return;
    }
    // A unit circle is stretched into the oval: a box of 40 by 20 gives radii of 20 and 10. The
    // matrix is restored before the caller strokes, so the path keeps its shape while the line
    // stays equally thick all round.
    cairo_save(cr);
    cairo_translate(cr, box.x + box.width / 2, box.y + box.height / 2);
    cairo_scale(cr, box.width / 2, box.height / 2);
    // Without a new sub-path, a line would join any earlier current point to the start of the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// Used for measuring and for painting, so noteExtent and drawMarks lay text out by the same rules.
// The caller owns the layout and releases it with g_object_unref.
PangoLayout* textLayout(cairo_t* cr, const std::string& text, double size, PangoWeight weight) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, fontFamily);
    pango_font_description_set_weight(font, weight);
    // An absolute size is in device units, not points, so the screen's resolution setting does not
    // change it.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // A width of -1 turns wrapping off; only breaks within the text start a new line.
    pango_layout_set_width(layout, -1);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

// Uses the logical box, which covers the full line height, rather than the inked area, so texts of
// one font and line count have the same height whatever their letters.
platform::Size measured(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

}  // namespace

using platform::Size;

// With an empty or undecodable PNG image_ stays null: the pixel sizes read 0, exportPNG returns
// none and drawScreen leaves the image out.
AnnotationPainter::AnnotationPainter(const std::vector<std::uint8_t>& png) : image_(decodeSurface(png)) {}

AnnotationPainter::~AnnotationPainter() {
    if (base_) cairo_surface_destroy(base_);
    if (mosaic_) cairo_surface_destroy(mosaic_);
    if (image_) cairo_surface_destroy(image_);
}

// Square cells of side max(width ÷ 60, 16) pixels on a fixed grid through the anchor, each of
// the mean colour of the pixels it covers. Computed on first use and kept, failure included.
cairo_surface_t* AnnotationPainter::mosaic() {
    // The flag is set before any work, so a failure is not retried at each redraw; drawMarks then
    // gets null and fills the box with black.
    if (mosaicTried_) return mosaic_;
    mosaicTried_ = true;
    if (!image_) return nullptr;
    ++mosaicComputations_;
    // Drawing that cairo still holds back must reach the pixels before they are read directly.
    cairo_surface_flush(image_);
    const int width = pixelWidth(), height = pixelHeight();
    const double side = std::max(width / mosaicCellsAcross, mosaicSmallestCell);
    // Cell indices of every column and row. The grid is laid from the bottom edge up, so a cell
    // holds the pixels on its lower edge and not those on its upper one.
    const double anchorY = height - mosaicAnchor;
    std::vector<int> column(static_cast<std::size_t>(width)), row(static_cast<std::size_t>(height));
    // The pixel's centre decides its cell. With a side of 16, x = 5 gives (5.5 - 150) / 16 = -9.03
    // and cell -10, x = 6 gives -8.97 and cell -9, so the leftmost cell is only six pixels wide.
    for (int x = 0; x < width; ++x) column[x] = static_cast<int>(std::floor((x + 0.5 - mosaicAnchor) / side));
    // For a height of 200 and a side of 16 the anchor lies at y = 50: row 49 gives ceil(-0.5 / 16)
    // = 0 and row 50 gives ceil(0.5 / 16) = 1.
    for (int y = 0; y < height; ++y) row[y] = static_cast<int>(std::ceil((y + 0.5 - anchorY) / side));
    // Indices never fall as x or y grows, so the first and last entries give the range. They need
    // not start at zero, so the first is subtracted wherever the flat tables are indexed.
    const int firstColumn = width ? column.front() : 0, columns = width ? column.back() - firstColumn + 1 : 0;
    const int firstRow = height ? row.front() : 0, rows = height ? row.back() - firstRow + 1 : 0;
    // Channel totals of one cell, in the order alpha, red, green, blue. The colours are
    // premultiplied by alpha, as cairo stores them, so their plain mean is again a valid
    // premultiplied pixel.
    struct Sum {
        std::uint64_t channel[4] = {0, 0, 0, 0};
        std::uint64_t count = 0;
    };
    std::vector<Sum> sums(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    const unsigned char* source = cairo_image_surface_get_data(image_);
    const int sourceStride = cairo_image_surface_get_stride(image_);
    for (int y = 0; y < height; ++y) {
        const auto* line =
            reinterpret_cast<const std::uint32_t*>(source + static_cast<std::ptrdiff_t>(y) * sourceStride);
        Sum* cells = &sums[static_cast<std::size_t>(row[y] - firstRow) * static_cast<std::size_t>(columns)];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = line[x];
            Sum& cell = cells[column[x] - firstColumn];
            cell.channel[0] += pixel >> 24;
            cell.channel[1] += (pixel >> 16) & 0xFF;
            cell.channel[2] += (pixel >> 8) & 0xFF;
            cell.channel[3] += pixel & 0xFF;
            ++cell.count;
        }
    }
    std::vector<std::uint32_t> colours(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const Sum& cell = sums[i];
        if (!cell.count) continue;
        std::uint32_t pixel = 0;
        // Half the count is added to round to nearest: a sum of 11 over 4 pixels gives (11 + 2) /
        // 4 = 3. Shifting puts alpha back in the top byte.
        for (int c = 0; c < 4; ++c)
            pixel = (pixel << 8) | static_cast<std::uint32_t>((cell.channel[c] + cell.count / 2) / cell.count);
        colours[i] = pixel;
    }
    cairo_surface_t* result = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(result) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(result);
        return nullptr;
    }
    unsigned char* target = cairo_image_surface_get_data(result);
    const int targetStride = cairo_image_surface_get_stride(result);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * targetStride);
        const std::uint32_t* cells =
            &colours[static_cast<std::size_t>(row[y] - firstRow) * static_cast<std::size_t>(columns)];
        for (int x = 0; x < width; ++x) line[x] = cells[column[x] - firstColumn];
    }
    // The pixels were written without cairo's knowledge, so it has to be told before the surface
    // serves as a source.
    cairo_surface_mark_dirty(result);
    mosaic_ = result;
    return mosaic_;
}

// The text's size as fractions of the image. An image 400 points and 800 pixels wide gives a font
// size of 800 / 400 * 22 = 44; text that then measures 200 pixels across has a width of 0.25.
// Sizes that would lead to a division by zero return an empty extent.
Size AnnotationPainter::noteExtent(const std::string& text, Size imageSize, Size pixelSize) {
    if (!(pixelSize.width > 0) || !(pixelSize.height > 0) || !(imageSize.width > 0)) return {};
    // Pango needs a context to measure with; one pixel is enough, as nothing is painted.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    // The export's font size: the pixel rectangle is the target.
    const double fontSize = std::max(pixelSize.width / imageSize.width * 22, 14.0);
    PangoLayout* layout = textLayout(cr, text, fontSize, PANGO_WEIGHT_SEMIBOLD);
    const Size size = measured(layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return {size.width / pixelSize.width, size.height / pixelSize.height};
}

// The clip keeps line widths, tag discs and text from spilling past the target. Marks are painted
// in list order, later ones over earlier ones. Each case either leaves a path for the stroke at
// the end of the loop or leaves none, so that the stroke draws nothing.
void AnnotationPainter::drawMarks(cairo_t* cr, const AnnotationView::Marks& marks, Rect target, Size imageSize) {
    cairo_save(cr);
    addRect(cr, target);
    cairo_clip(cr);
    cairo_new_path(cr);
    const double ratio = imageSize.width > 0 ? target.width / imageSize.width : 0;
    const double lineWidth = std::max(ratio * 3, 2.0);
    const double head = 5 * lineWidth;
    for (const auto& mark : marks) {
        if (mark.points.empty()) continue;
        std::vector<Point> points;
        points.reserve(mark.points.size());
        for (const auto& p : mark.points)
            points.push_back({target.x + p.x * target.width, target.y + p.y * target.height});
        // The box spans the first and last points whichever way the drag went: (50, 40) to (10,
        // 60) gives x 10, y 40, width 40 and height 20.
        const Point first = points.front(), last = points.back();
        const Rect box{std::min(first.x, last.x), std::min(first.y, last.y), std::abs(last.x - first.x),
                       std::abs(last.y - first.y)};
        cairo_new_path(cr);
        cairo_set_line_width(cr, lineWidth);
        // With round caps a line whose two ends coincide still shows as a dot, so a press without
        // a drag leaves a visible line or brush mark.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColor(cr, markRed);
        auto moveTo = [&](Point p) { cairo_move_to(cr, p.x, p.y); };
        auto lineTo = [&](Point p) { cairo_line_to(cr, p.x, p.y); };
        switch (mark.tool) {
        case AnnotationTool::rectangle: addRect(cr, box); break;
        case AnnotationTool::ellipse: addOval(cr, box); break;
        case AnnotationTool::arrow: {
            moveTo(first);
            lineTo(last);
            // The head's two strokes run back from the tip at 30 degrees to either side of the
            // shaft. For an arrow pointing right with a head of 10, they end about 8.66 left of
            // the tip, 5 above and 5 below it.
            const double angle = std::atan2(last.y - first.y, last.x - first.x);
            moveTo({last.x - head * std::cos(angle + M_PI / 6), last.y - head * std::sin(angle + M_PI / 6)});
            lineTo(last);
            lineTo({last.x - head * std::cos(angle - M_PI / 6), last.y - head * std::sin(angle - M_PI / 6)});
            break;
        }
        case AnnotationTool::line:
            moveTo(first);
            lineTo(last);
            break;
        case AnnotationTool::brush:
            moveTo(first);
            for (std::size_t i = 1; i < points.size(); ++i) lineTo(points[i]);
            break;
        case AnnotationTool::text: {
            PangoLayout* layout = textLayout(cr, mark.text, std::max(ratio * 22, 14.0), PANGO_WEIGHT_SEMIBOLD);
            const Size size = measured(layout);
            // The text stands on its point and grows rightward and upward, kept inside the
            // target where the screen's smallest font makes it larger than the model allowed for;
            // taller than the target, it stands on the target's bottom edge.
            const double x = std::max(std::min(first.x, target.x + target.width - size.width), target.x);
            // In a target from 0 to 100, text 20 high on y = 10 would start at -10 and is moved to
            // 0. Text 120 high starts at -20, so its top is what the clip cuts off.
            const double top =
                std::min(std::max(first.y - size.height, target.y), target.y + target.height - size.height);
            cairo_move_to(cr, x, top);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            // Drops the current point, so the stroke after the switch has nothing to draw.
            cairo_new_path(cr);
            break;
        }
        case AnnotationTool::tag: {
            // A ratio of 2 gives a disc 60 across with text of size 33; the smallest disc, 20
            // across, gets size 11.
            const double diameter = std::max(ratio * 30, 20.0);
            const Point centre = first;
            cairo_new_sub_path(cr);
            cairo_arc(cr, centre.x, centre.y, diameter / 2, 0, 2 * M_PI);
            cairo_fill(cr);
            PangoLayout* layout = textLayout(cr, mark.text, 0.55 * diameter, PANGO_WEIGHT_BOLD);
            const Size size = measured(layout);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_move_to(cr, centre.x - size.width / 2, centre.y - size.height / 2);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            cairo_new_path(cr);
            break;
        }
        case AnnotationTool::mosaic: {
            // The clip picks which part of the pixellated image shows, so overlapping boxes agree
            // cell for cell. The cells come from the decoded image, not from marks painted before
            // this one.
            cairo_save(cr);
            addRect(cr, box);
            cairo_clip(cr);
            if (cairo_surface_t* cells = mosaic()) {
                // The whole pixellated image under the whole target: the grid stays where it is.
                cairo_translate(cr, target.x, target.y);
                cairo_scale(cr, target.width / cairo_image_surface_get_width(cells),
                            target.height / cairo_image_surface_get_height(cells));
                cairo_set_source_surface(cr, cells, 0, 0);
                // Nearest sampling keeps the cells' edges hard when the target differs from the
                // image's pixel size.
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                cairo_paint(cr);
            } else {
                // Without a pixellated copy the box turns black, so the content beneath it does
                // not show through.
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_paint(cr);
            }
            cairo_restore(cr);
            cairo_new_path(cr);
            break;
        }
        case AnnotationTool::redact:
            addRect(cr, box);
            cairo_set_source_rgb(cr, 0, 0, 0);
            // Filling consumes the path, so no outline is stroked around the box.
            cairo_fill(cr);
            break;
        case AnnotationTool::select: break;
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

platform::Pixels AnnotationPainter::drawScreen(const Screen& screen, const AnnotationView::Marks& marks,
                                               Size imageSize) {
    // A part of a device pixel takes up a whole one: 100.5 points at scale 1.5 make 150.75, hence
    // 151.
    const int width = static_cast<int>(std::ceil(screen.frame.width * screen.scale));
    const int height = static_cast<int>(std::ceil(screen.frame.height * screen.scale));
    platform::Pixels pixels = PngCodec::blank(width, height);
    if (!width || !height) return pixels;
    // The background and the scaled image change only with the canvas's size.
    if (!base_ || baseFrame_ != screen.frame || baseScale_ != screen.scale || baseBackground_ != screen.background) {
        if (base_) cairo_surface_destroy(base_);
        base_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        // These three values are the cache's key. imageRect is not compared, since AnnotationView
        // derives it from the frame and the image's size; a caller that varied it on its own would
        // keep seeing the old layer.
        baseFrame_ = screen.frame;
        baseScale_ = screen.scale;
        baseBackground_ = screen.background;
        cairo_t* cr = cairo_create(base_);
        cairo_scale(cr, screen.scale, screen.scale);
        setColor(cr, screen.background);
        cairo_paint(cr);
        const Rect fitted = screen.imageRect;
        if (image_ && fitted.width > 0 && fitted.height > 0) {
            cairo_translate(cr, fitted.x, fitted.y);
            // Maps the image's pixels onto the fitted rectangle, which is in view points.
            cairo_scale(cr, fitted.width / pixelWidth(), fitted.height / pixelHeight());
            cairo_set_source_surface(cr, image_, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
    }
    cairo_surface_t* surface = surfaceOver(pixels);
    cairo_t* cr = cairo_create(surface);
    // The cached layer is already in device pixels, so it is copied before the context is scaled
    // to view points. The operator then goes back to OVER so that marks blend with it.
    cairo_set_source_surface(cr, base_, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, screen.scale, screen.scale);
    drawMarks(cr, marks, screen.imageRect, imageSize);
    if (screen.outline) {
        // On screen only, and not clipped to the image.
        const Rect r = *screen.outline;
        cairo_new_path(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_set_line_width(cr, 1);
        const double dashes[] = {4, 3};
        cairo_set_dash(cr, dashes, 2, 0);
        setColor(cr, screen.accent);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // The surface draws straight into the memory of `pixels`, so it is flushed and released before
    // they are returned.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return pixels;
}

// Paints the same marks as the screen with the whole image as the target, in pixels. There is no
// background and no selection outline, so transparent areas of the image stay transparent where no
// mark covers them.
std::optional<std::vector<std::uint8_t>> AnnotationPainter::exportPNG(const AnnotationView::Marks& marks,
                                                                      Size imageSize) {
    const int width = pixelWidth(), height = pixelHeight();
    if (!image_ || width <= 0 || height <= 0) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, image_, 0, 0);
    cairo_paint(cr);
    drawMarks(cr, marks, {0, 0, static_cast<double>(width), static_cast<double>(height)}, imageSize);
    cairo_destroy(cr);
    auto bytes = encodeSurface(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

namespace PngCodec {

// Negative sizes count as zero. Zeroed bytes are fully transparent pixels, and the stride is the
// one cairo asks for, so surfaceOver can wrap the buffer.
platform::Pixels blank(int width, int height) {
    platform::Pixels pixels;
    pixels.width = std::max(width, 0);
    pixels.height = std::max(height, 0);
    pixels.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.width);
    pixels.data.assign(static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(pixels.height), 0);
    return pixels;
}

std::optional<platform::Pixels> decode(const std::vector<std::uint8_t>& png) {
    cairo_surface_t* surface = decodeSurface(png);
    if (!surface) return std::nullopt;
    cairo_surface_flush(surface);
    platform::Pixels pixels;
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    pixels.stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Copied because the memory belongs to the surface and goes with it on the next line.
    pixels.data.assign(data, data + static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(pixels.height));
    cairo_surface_destroy(surface);
    return pixels;
}

std::optional<std::vector<std::uint8_t>> encode(const platform::Pixels& pixels) {
    // Checked before cairo gets the pointer, as it trusts the given size and stride and would read
    // past the end of a shorter buffer.
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.width) ||
        pixels.data.size() < static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(pixels.height))
        return std::nullopt;
    // cairo takes writable memory while the argument is const, so the surface wraps a copy, which
    // outlives it here.
    platform::Pixels copy = pixels;
    cairo_surface_t* surface = surfaceOver(copy);
    auto bytes = encodeSurface(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

}  // namespace PngCodec
}  // namespace vantu::capture
