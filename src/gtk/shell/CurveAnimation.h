#pragma once

#include <functional>

#include "gtk/app/Compat.h"
#include "platform/ShellView.h"

namespace vantu::gtkui {

// One value animated along a cubic Bézier timing curve on a widget's frame clock.
//
// libadwaita 1.2 has no custom easing, so the engine runs linearly from 0 to 1 and every step
// maps that progress through the curve. Like every libadwaita animation it jumps to its end when
// the desktop turns animations off (gtk-enable-animations).
class CurveAnimation {
public:
    explicit CurveAnimation(GtkWidget* widget) : widget_(widget) {}
    ~CurveAnimation();
    CurveAnimation(const CurveAnimation&) = delete;
    CurveAnimation& operator=(const CurveAnimation&) = delete;

    // Calls `step` with the eased progress (0…1) on every frame, then `done` on a later turn of
    // the main loop. A zero duration steps to 1 at once. Replaces a running animation, whose
    // steps and completion then never run.
    void run(double seconds, platform::TimingCurve curve, std::function<void(double)> step,
             std::function<void()> done = {});
    // No further steps and no completion.
    void stop();
    bool running() const { return animation_ != nullptr; }

private:
    struct Run;
    static void onValue(double value, gpointer data);
    static void onDone(AdwAnimation*, gpointer data);
    void finish(unsigned serial, std::function<void()> done);

    GtkWidget* widget_;
    AdwAnimation* animation_ = nullptr;
    unsigned serial_ = 0;
    AliveToken alive_ = std::make_shared<bool>(true);
};

}  // namespace vantu::gtkui
