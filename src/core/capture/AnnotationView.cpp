/*
 * Keeps the list of marks drawn on an image and turns presses, drags, keys and commands into
 * changes to it. Points are stored as fractions of the image, so a mark keeps its place at any
 * canvas size. A press may start a gesture, drags reshape or move one mark, and the release ends
 * the gesture. One checkpoint comes before the change, so undo takes back a whole drag at once.
 * Drawing, export and text measurement are left to the painter.
 */
#include "capture/AnnotationView.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "browser/BrowserDelegatePolicy.h"
#include "capture/AnnotationPainter.h"
#include "common/Translate.h"

namespace vantu::capture {
namespace {

using platform::Point;
using platform::Rect;

// Half-open on the right and bottom edges, as the toolkit's rectangles test containment.
bool contains(Rect r, Point p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

Rect grown(Rect r, double by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

struct Extent {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

Extent extentOf(const std::vector<Point>& points) {
    if (points.empty()) return {};
    // Starts from the first point rather than from zero, which would stretch the extent to the
    // image's corner.
    Extent e{points[0].x, points[0].x, points[0].y, points[0].y};
    for (const auto& p : points) {
        e.minX = std::min(e.minX, p.x);
        e.maxX = std::max(e.maxX, p.x);
        e.minY = std::min(e.minY, p.y);
        e.maxY = std::max(e.maxY, p.y);
    }
    return e;
}

// A base-10 signed integer: an optional "+" or "-", then digits only; none otherwise or when it
// does not fit 64 bits.
std::optional<long long> tagNumber(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed with its sign so that the most negative value fits.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    long long value = 0;
    auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
    return value;
}

}  // namespace

// imageSize_ is in points and pixelSize_ in pixels. A scale of zero or less gives an empty
// imageSize_, for which imageRect is empty and no press counts as being on the image.
AnnotationView::AnnotationView(const platform::Image& image)
    : painter_(std::make_unique<AnnotationPainter>(image.png)),
      imageSize_{image.scale > 0 ? image.width / image.scale : 0, image.scale > 0 ? image.height / image.scale : 0},
      pixelSize_{static_cast<double>(image.width), static_cast<double>(image.height)} {}

AnnotationView::~AnnotationView() = default;

void AnnotationView::setTool(AnnotationTool tool) {
    // A stroke begun with one tool is not continued by another.
    endGesture();
    tool_ = tool;
    selected_.reset();
    redraw();
}

Rect AnnotationView::imageRect() const {
    if (!(imageSize_.width > 0) || !(imageSize_.height > 0)) return {};
    // The smaller ratio makes the whole image fit, centred. A frame of 800 by 600 and an image of
    // 400 by 200 give a scale of min(2, 3) = 2 and the rectangle (0, 100, 800, 400).
    const double scale = std::min(frame_.width / imageSize_.width, frame_.height / imageSize_.height);
    const double width = imageSize_.width * scale, height = imageSize_.height * scale;
    return {(frame_.width - width) * 0.5, (frame_.height - height) * 0.5, width, height};
}

std::optional<Point> AnnotationView::normalized(Point location) const {
    const Rect r = imageRect();
    if (!(r.width > 0) || !(r.height > 0) || !contains(r, location)) return std::nullopt;
    return Point{(location.x - r.x) / r.width, (location.y - r.y) / r.height};
}

// Flat or single-point marks get a minimum size to be hit and outlined by. The height grows upward
// from the lowest point, as a note stands on its point: a mark at y = 0.5 covers 0.475 to 0.5. The
// width grows rightward.
Rect AnnotationView::markBounds(const Mark& mark, Rect target) {
    const Extent e = extentOf(mark.points);
    const double height = std::max(e.maxY - e.minY, 0.025);
    return {target.x + e.minX * target.width, target.y + (e.maxY - height) * target.height,
            std::max(e.maxX - e.minX, 0.015) * target.width, height * target.height};
}

// Must run before `marks` changes, as it saves them as they are. Past the limit the oldest
// snapshot goes, and a new edit drops whatever could be redone.
void AnnotationView::checkpoint() {
    past_.push_back(marks);
    if (past_.size() > snapshotLimit) past_.erase(past_.begin());
    future_.clear();
}

void AnnotationView::endGesture() {
    drawing_ = false;
    start_.reset();
    moving_.clear();
}

platform::Size AnnotationView::noteExtent(const std::string& text) const {
    return painter_->noteExtent(text, imageSize_, pixelSize_);
}

void AnnotationView::append(Mark mark) {
    if (marks.size() >= markLimit) return;
    endGesture();
    if (mark.tool == AnnotationTool::text && !mark.points.empty()) {
        // Pressed near the right or top edge, the note is drawn leftward or downward of the
        // press so that none of it is cut off; a note wider or taller than the image starts at
        // its left or bottom edge.
        const auto extent = noteExtent(mark.text);
        // A note 0.3 wide pressed at x = 0.9 moves to 0.7, and one 1.2 wide starts at 0. One 0.1
        // high pressed at y = 0.04 moves down to 0.1.
        auto& p = mark.points.front();
        p.x = std::max(std::min(p.x, 1 - extent.width), 0.0);
        p.y = std::min(std::max(p.y, extent.height), 1.0);
    }
    checkpoint();
    marks.push_back(std::move(mark));
    selected_.reset();
    redraw();
    tell();
}

void AnnotationView::mouseDown(Point location) {
    const auto p = normalized(location);
    if (!p) return;
    if (onFocus) onFocus();
    switch (tool_) {
    case AnnotationTool::tag: {
        // The largest numbered tag plus one; the first tag is 1.
        long long highest = 0;
        // Kept apart from the value so that a negative tag can be the highest: with -5 as the only
        // numbered tag, the next is -4, not 1.
        bool numbered = false;
        for (const auto& mark : marks)
            if (mark.tool == AnnotationTool::tag)
                if (auto number = tagNumber(mark.text)) {
                    highest = numbered ? std::max(highest, *number) : *number;
                    numbered = true;
                }
        // Past the largest 64-bit number there is none higher to give; the largest stays.
        const long long next = highest == std::numeric_limits<long long>::max() ? highest : highest + 1;
        append({AnnotationTool::tag, {*p}, std::to_string(next)});
        return;
    }
    case AnnotationTool::text:
        if (window_ && sheets_) showNoteDialog(*p);
        return;
    case AnnotationTool::select: {
        selected_.reset();
        // Searched from the end because later marks are painted on top. The bounds are taken in
        // the unit square, so the margin of 0.02 is a fraction of the image.
        for (int i = static_cast<int>(marks.size()) - 1; i >= 0; --i) {
            if (!contains(grown(markBounds(marks[static_cast<std::size_t>(i)], {0, 0, 1, 1}), 0.02), *p)) continue;
            selected_ = i;
            checkpoint();
            start_ = *p;
            // Drags shift this copy instead of the live points, so each offset is measured from
            // the press and rounding or clamping does not add up.
            moving_ = marks;
            break;
        }
        redraw();
        return;
    }
    default:
        if (marks.size() > markLimit - 1) return;
        checkpoint();
        // Both points start at the press; a drag then replaces the second, or for the brush
        // appends more.
        marks.push_back({tool_, {*p, *p}, {}});
        drawing_ = true;
        redraw();
        tell();
        return;
    }
}

void AnnotationView::showNoteDialog(Point point) {
    platform::Alert alert;
    alert.message = text::tr(noteMessage);
    alert.buttons = {text::tr(noteConfirm), text::tr(noteCancel)};
    alert.field = platform::AccessoryField{"", 320, 26, text::tr(notePlaceholder)};
    // The dialog can answer after the view is gone. The callback then fails to lock the pointer
    // and returns before it uses `this`.
    std::weak_ptr<bool> alive = alive_;
    sheets_->present(*window_, std::move(alert), [this, alive, point](platform::AlertResponse response) {
        if (response.button != 0 || response.fieldText.empty() || !alive.lock()) return;
        append({AnnotationTool::text,
                {point},
                browser::BrowserDelegatePolicy::prefixCharacters(response.fieldText, noteCharacterLimit)});
    });
}

void AnnotationView::mouseDragged(Point location) {
    const auto p = normalized(location);
    if (!p) return;
    if (tool_ == AnnotationTool::select && selected_ && start_ && *selected_ >= 0 &&
        *selected_ < static_cast<int>(moving_.size())) {
        const auto index = static_cast<std::size_t>(*selected_);
        const auto& from = moving_[index].points;
        Extent e = extentOf(from);
        // A note is stored as a single point, so its measured box, rightward and upward of that
        // point, is added to the extent.
        if (moving_[index].tool == AnnotationTool::text && !from.empty()) {
            const auto extent = noteExtent(moving_[index].text);
            e.maxX = std::max(e.maxX, e.minX + extent.width);
            e.minY = std::min(e.minY, e.maxY - extent.height);
        }
        // Kept inside the image; where the limits cross, the left and bottom edges win.
        const double dx = std::max(std::min(p->x - start_->x, 1 - e.maxX), -e.minX);
        // The offset is limited, not the points, so the mark keeps its shape at the edge. For
        // points from y 0.2 to 0.6, a drag by -0.5 is held at -0.2 and one by 0.7 at 0.4.
        const double dy = std::min(std::max(p->y - start_->y, -e.minY), 1 - e.maxY);
        if (index < marks.size()) {
            std::vector<Point> shifted;
            shifted.reserve(from.size());
            for (const auto& q : from) shifted.push_back({q.x + dx, q.y + dy});
            marks[index].points = std::move(shifted);
        }
    } else if (drawing_ && !marks.empty()) {
        auto& mark = marks.back();
        if (tool_ == AnnotationTool::brush) {
            if (mark.points.size() <= brushPointLimit - 1) mark.points.push_back(*p);
        } else if (mark.points.size() >= 2) {
            mark.points[1] = *p;
        }
    }
    redraw();
}

void AnnotationView::mouseUp() {
    endGesture();
    tell();
}

// Any key but `other` deletes the selected mark. False means that nothing was changed.
bool AnnotationView::keyDown(platform::CanvasKey key) {
    if (key == platform::CanvasKey::other || !selected_ || *selected_ < 0 ||
        *selected_ >= static_cast<int>(marks.size()))
        return false;
    endGesture();
    checkpoint();
    marks.erase(marks.begin() + *selected_);
    selected_.reset();
    redraw();
    tell();
    return true;
}

void AnnotationView::undoMark() {
    // The drag would otherwise go on writing into whichever mark the restored list ends with.
    endGesture();
    if (past_.empty()) return;
    Marks restored = std::move(past_.back());
    past_.pop_back();
    future_.push_back(marks);
    marks = std::move(restored);
    // The index could name another mark, or none, in the restored list.
    selected_.reset();
    redraw();
    tell();
}

void AnnotationView::redoMark() {
    endGesture();
    if (future_.empty()) return;
    Marks restored = std::move(future_.back());
    future_.pop_back();
    // Pushed directly, because checkpoint would clear the remaining redo steps.
    past_.push_back(marks);
    marks = std::move(restored);
    selected_.reset();
    redraw();
    tell();
}

void AnnotationView::clearMarks() {
    endGesture();
    if (marks.empty()) return;
    checkpoint();
    marks.clear();
    selected_.reset();
    redraw();
    tell();
}

platform::Pixels AnnotationView::draw(double scale) const {
    AnnotationPainter::Screen screen{frame_, scale, imageRect(), background_, accent_, std::nullopt};
    // Here the bounds are taken in the image's rectangle on screen, so the margin of 4 is in view
    // points and does not grow with the image.
    if (selected_ && *selected_ >= 0 && *selected_ < static_cast<int>(marks.size()))
        screen.outline = grown(markBounds(marks[static_cast<std::size_t>(*selected_)], screen.imageRect), 4);
    return painter_->drawScreen(screen, marks, imageSize_);
}

std::optional<std::vector<std::uint8_t>> AnnotationView::png() const { return painter_->exportPNG(marks, imageSize_); }

int AnnotationView::mosaicComputations() const { return painter_->mosaicComputations(); }

}  // namespace vantu::capture
