// Random gesture sequences on the annotation canvas: no point leaves the image and the limits hold.
#include "FuzzInput.h"
#include "capture/AnnotationView.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantu;
    using capture::AnnotationView;
    fuzz::FuzzInput in(data, size);
    AnnotationView view(platform::Image{40, 30, 2.0, {}});
    view.setFrame({200, 150});
    for (int step = 0; step < 2000; ++step) {
        const platform::Point at{in.fraction() * 240 - 20, in.fraction() * 190 - 20};
        switch (in.pick(8)) {
        case 0: view.setTool(capture::allAnnotationTools[in.pick(10)]); break;
        case 1: view.mouseDown(at); break;
        case 2: view.mouseDragged(at); break;
        case 3: view.mouseUp(); break;
        case 4: view.keyDown(in.flag() ? platform::CanvasKey::deleteBackward : platform::CanvasKey::deleteForward); break;
        case 5: view.undoMark(); break;
        case 6: view.redoMark(); break;
        case 7: if (in.pick(16) == 0) view.clearMarks(); break;
        }
        if (in.byte() == 0 && in.byte() == 0) break;
    }
    if (view.marks.size() > AnnotationView::markLimit || view.past().size() > AnnotationView::snapshotLimit)
        __builtin_trap();
    for (const auto& mark : view.marks) {
        if (mark.points.size() > AnnotationView::brushPointLimit) __builtin_trap();
        for (const auto& p : mark.points)
            if (!(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1)) __builtin_trap();
    }
    return 0;
}
