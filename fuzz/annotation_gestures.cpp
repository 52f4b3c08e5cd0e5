// Gesture sequences on the annotation canvas, with runs of drags and whole strokes repeated
// thousands of times so that every limit is reached: no point leaves the image, no mark holds
// more brush points, the canvas no more marks and the history no more snapshots than allowed,
// and undo followed by redo gives the marks back.
// Reads: src/core/capture/AnnotationView.cpp
#include "FuzzInput.h"
#include "capture/AnnotationView.h"

namespace target {

using namespace vantu;
using capture::AnnotationView;

enum Op { pickTool, press, dragRun, release, deleteKey, undoRun, redoRun, clearAll, strokes, opCount };

struct Step {
    int op = pickTool;
    int tool = 0;
    // Where on the canvas (fractions of a margin around the image), and each repetition's move.
    double x = 0.5, y = 0.5;
    int dx = 128, dy = 128;
    int repeat = 0;
    bool backward = false;
};

struct Case {
    std::vector<Step> steps;
};

// Repetitions one step may ask for, and all steps of a case together: past the largest limit,
// short enough for a fuzzing run.
constexpr int longestRun = 4200;
constexpr long budget = 16384;

template <class Io>
void layout(Io& io, Step& s) {
    io.number(s.op, opCount);
    if (s.op == pickTool || s.op == strokes) io.number(s.tool, 10);
    if (s.op == press || s.op == dragRun || s.op == strokes) {
        io.fraction(s.x);
        io.fraction(s.y);
    }
    if (s.op == dragRun || s.op == strokes) {
        io.number(s.dx, 256);
        io.number(s.dy, 256);
    }
    if (s.op == dragRun || s.op == undoRun || s.op == redoRun || s.op == strokes) io.number(s.repeat, longestRun);
    if (s.op == deleteKey) io.flag(s.backward);
}

template <class Io>
void layout(Io& io, Case& c) {
    io.repeated(c.steps, 4096, [](auto& io, Step& s) { layout(io, s); });
}

// The canvas is 200 by 150 points; positions reach 20 points beyond it on every side.
platform::Point at(const Step& s, int k) {
    return {s.x * 240 - 20 + k * (s.dx - 128) / 64.0, s.y * 190 - 20 + k * (s.dy - 128) / 64.0};
}

void checkLimits(const AnnotationView& view) {
    FUZZ_CHECK(view.marks.size() <= AnnotationView::markLimit);
    FUZZ_CHECK(view.past().size() + view.future().size() <= AnnotationView::snapshotLimit);
}

void checkMarks(const AnnotationView::Marks& marks) {
    for (const auto& mark : marks) {
        FUZZ_CHECK(mark.points.size() <= AnnotationView::brushPointLimit);
        for (const auto& p : mark.points) FUZZ_CHECK(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1);
    }
}

void check(const Case& c) {
    AnnotationView view(platform::Image{40, 30, 2.0, {}});
    view.setFrame({200, 150});
    long spent = 0;
    for (const auto& s : c.steps) {
        const int times = s.repeat + 1;
        spent += s.op == strokes ? 3L * times : times;
        if (spent > budget) break;
        switch (s.op) {
        case pickTool: view.setTool(capture::allAnnotationTools[static_cast<std::size_t>(s.tool)]); break;
        case press: view.mouseDown(at(s, 0)); break;
        case dragRun:
            for (int k = 0; k < times; ++k) view.mouseDragged(at(s, k));
            break;
        case release: view.mouseUp(); break;
        case deleteKey:
            view.keyDown(s.backward ? platform::CanvasKey::deleteBackward : platform::CanvasKey::deleteForward);
            break;
        case undoRun:
            for (int k = 0; k < times; ++k) view.undoMark();
            break;
        case redoRun:
            for (int k = 0; k < times; ++k) view.redoMark();
            break;
        case clearAll: view.clearMarks(); break;
        case strokes:
            view.setTool(capture::allAnnotationTools[static_cast<std::size_t>(s.tool)]);
            for (int k = 0; k < times; ++k) {
                const auto from = at(s, k);
                view.mouseDown(from);
                view.mouseDragged({from.x + 8, from.y + 6});
                view.mouseUp();
            }
            break;
        }
        checkLimits(view);
    }
    checkMarks(view.marks);
    for (const auto& snapshot : view.past()) checkMarks(snapshot);
    if (view.canUndo()) {
        view.mouseUp();
        const auto before = view.marks;
        view.undoMark();
        view.redoMark();
        FUZZ_CHECK(view.marks == before);
    }
}

Step make(Op op, int repeat = 0) {
    Step s;
    s.op = op;
    s.repeat = repeat;
    return s;
}

Step with(Step s, int chosen, double x, double y, int dx = 128, int dy = 128) {
    s.tool = chosen;
    s.x = x;
    s.y = y;
    s.dx = dx;
    s.dy = dy;
    return s;
}

std::vector<fuzz::Seed<Case>> seeds() {
    using capture::AnnotationTool;
    const int brush = capture::rawValue(AnnotationTool::brush);
    const int rectangle = capture::rawValue(AnnotationTool::rectangle);
    const int select = capture::rawValue(AnnotationTool::select);
    const int tag = capture::rawValue(AnnotationTool::tag);
    auto choose = [](int chosen) { return with(make(pickTool), chosen, 0, 0); };
    return {
        {"long_brush_stroke",
         {{choose(brush), with(make(press), 0, 0.5, 0.5), with(make(dragRun, 4150), 0, 0.5, 0.5, 129, 128),
           make(release)}}},
        {"more_marks_than_allowed", {{with(make(strokes, 250), rectangle, 0.2, 0.2, 129, 129)}}},
        {"more_tags_than_allowed", {{with(make(strokes, 250), tag, 0.1, 0.5, 130, 128)}}},
        {"long_history",
         {{with(make(strokes, 100), rectangle, 0.2, 0.2, 129, 129), make(undoRun, 80), make(redoRun, 40),
           with(make(strokes, 3), brush, 0.6, 0.6, 127, 128), make(undoRun, 100)}}},
        {"move_past_the_edge",
         {{with(make(strokes), rectangle, 0.4, 0.4), choose(select), with(make(press), 0, 0.45, 0.45),
           with(make(dragRun, 200), 0, 0.45, 0.45, 255, 0), make(release)}}},
        {"select_and_delete",
         {{with(make(strokes, 2), rectangle, 0.4, 0.4, 140, 140), choose(select), with(make(press), 0, 0.45, 0.45),
           make(deleteKey), make(undoRun), make(clearAll), make(undoRun, 2), make(redoRun)}}},
    };
}

}  // namespace target

VANTU_FUZZ_TARGET()
