#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/AnnotationTool.h"
#include "common/Translate.h"
#include "platform/CaptureWindow.h"
#include "platform/Geometry.h"
#include "platform/Pixels.h"
#include "platform/SheetPresenter.h"
#include "platform/WebView.h"
#include "platform/Window.h"

namespace vantu::capture {

class AnnotationPainter;

// The annotation canvas of the capture window: one captured page and the marks drawn over it,
// the gestures that make, select and move them, and undo, redo and clear. Positions given to it
// are in the canvas's points from its top left; marks keep theirs as fractions of the image (x
// from the left edge, y from the top edge), so they do not depend on the canvas's size or the
// image's pixel size. It paints itself and the export into image rasters and needs no display.
//
// A note's point is the bottom left of its text, which grows rightward and upward; a mark's
// smallest box, too, grows upward from its lowest point.
class AnnotationView {
public:
    struct Mark {
        AnnotationTool tool = AnnotationTool::rectangle;
        std::vector<platform::Point> points;
        // A note's text, a tag's number; empty for every other kind.
        std::string text;
        bool operator==(const Mark&) const = default;
    };
    using Marks = std::vector<Mark>;

    static constexpr std::size_t markLimit = 200;
    static constexpr std::size_t snapshotLimit = 64;
    static constexpr std::size_t brushPointLimit = 4096;
    static constexpr std::size_t noteCharacterLimit = 200;
    static constexpr const char* accessibilityLabel = N_("Reference annotation canvas");
    static constexpr const char* noteMessage = N_("Add annotation");
    static constexpr const char* notePlaceholder = N_("Write a short note");
    static constexpr const char* noteConfirm = N_("Add text");
    static constexpr const char* noteCancel = N_("Cancel");

    // The captured page as its PNG, its pixel size and its device scale; an image whose PNG
    // cannot be read still fits the canvas by its size, but paints nothing and exports nothing.
    explicit AnnotationView(const platform::Image& image);
    ~AnnotationView();
    AnnotationView(const AnnotationView&) = delete;
    AnnotationView& operator=(const AnnotationView&) = delete;

    // The canvas's size in points (its owner lays it out).
    void setFrame(platform::Size size) { frame_ = size; }
    platform::Size frame() const { return frame_; }
    // Where the note dialog is shown; without a window the text tool does nothing.
    void setHost(platform::SheetPresenter* sheets, platform::Window* window) {
        sheets_ = sheets;
        window_ = window;
    }
    // The colours behind the image and of the selection outline on screen.
    void setScreenColors(platform::Color background, platform::Color accent) {
        background_ = background;
        accent_ = accent;
    }

    // The image's size in points, and in pixels.
    platform::Size imageSize() const { return imageSize_; }
    platform::Size pixelSize() const { return pixelSize_; }
    AnnotationTool tool() const { return tool_; }
    // Ends a gesture in progress, clears the selection and redraws; records no snapshot and
    // tells nobody.
    void setTool(AnnotationTool tool);

    Marks marks;
    // Told after every change a user can undo, and after every release of the pointer.
    std::function<void()> changed;
    // The canvas needs painting again.
    std::function<void()> onRedraw;
    // The canvas takes the keyboard focus.
    std::function<void()> onFocus;

    bool canUndo() const { return !past_.empty(); }
    bool canRedo() const { return !future_.empty(); }
    const std::vector<Marks>& past() const { return past_; }
    const std::vector<Marks>& future() const { return future_; }
    std::optional<int> selected() const { return selected_; }
    bool isDrawing() const { return drawing_; }

    // Pointer and keys. A position outside the fitted image is ignored.
    void mouseDown(platform::Point location);
    void mouseDragged(platform::Point location);
    void mouseUp();
    // True when a delete key removed the selected mark; false passes the key on.
    bool keyDown(platform::CanvasKey key);

    // Each ends a drawing or a move in progress first, so the rest of that drag changes nothing.
    void undoMark();
    void redoMark();
    void clearMarks();

    // A note's box as fractions of the image, as the export paints it; a note is placed and
    // moved so that this box stays inside the image.
    platform::Size noteExtent(const std::string& text) const;

    // The image fitted and centred in the frame (scaled up or down); empty at the origin for an
    // image without size.
    platform::Rect imageRect() const;
    // `location` as a fraction of the image, or none outside it.
    std::optional<platform::Point> normalized(platform::Point location) const;
    // A mark's bounding box in `target`, at least 0.015 of its width and 0.025 of its height,
    // the minimum reaching rightward and upward.
    static platform::Rect markBounds(const Mark& mark, platform::Rect target);

    // The whole canvas at `scale` device pixels a point: the background, the fitted image,
    // the marks and the selection outline.
    platform::Pixels draw(double scale) const;
    // The image with its marks at its pixel size, as PNG (no background, no outline); none
    // when the image has no readable bitmap or the encoding fails. Rendered anew each call.
    std::optional<std::vector<std::uint8_t>> png() const;
    // How often the pixellated copy of the image was computed (at most once).
    int mosaicComputations() const;

private:
    void checkpoint();
    void append(Mark mark);
    // Ends a drawing or a move as a release does, without telling anyone.
    void endGesture();
    void showNoteDialog(platform::Point point);
    void redraw() const {
        if (onRedraw) onRedraw();
    }
    void tell() const {
        if (changed) changed();
    }

    std::unique_ptr<AnnotationPainter> painter_;
    platform::Size imageSize_;
    platform::Size pixelSize_;
    platform::Size frame_;
    AnnotationTool tool_ = AnnotationTool::arrow;
    std::vector<Marks> past_;
    std::vector<Marks> future_;
    std::optional<int> selected_;
    std::optional<platform::Point> start_;
    Marks moving_;
    bool drawing_ = false;
    platform::SheetPresenter* sheets_ = nullptr;
    platform::Window* window_ = nullptr;
    platform::Color background_{0.98, 0.98, 0.98, 1};
    platform::Color accent_{0.208, 0.518, 0.894, 1};
    // The note dialog's completion holds the canvas through this.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantu::capture
