/*
 * Drives a callback with curve-shaped progress on a libadwaita timed animation and posts a
 * completion to the main loop. run() cancels the previous run, then packs the callbacks, curve and
 * serial into a Run that onValue and onDone receive as user data. serial_ is the shared guard:
 * stop() raises it, and a step or completion carrying an older number does nothing.
 */
#include "gtk/shell/CurveAnimation.h"

#include <cmath>
#include <memory>

namespace vantu::gtkui {

struct CurveAnimation::Run {
    WeakAlive alive;
    CurveAnimation* owner;
    unsigned serial;
    platform::TimingCurve curve;
    std::function<void(double)> step;
    std::function<void()> done;

    // The token is tested first because `owner` dangles once the object is gone; only then may
    // serial_ be read.
    bool current() const { return alive.lock() && owner->serial_ == serial; }
};

CurveAnimation::~CurveAnimation() { stop(); }

void CurveAnimation::stop() {
    ++serial_;
    if (!animation_) return;
    AdwAnimation* old = animation_;
    animation_ = nullptr;
    // Resetting reports the start value to a run that is no longer current, which ignores it.
    adw_animation_reset(old);
    g_object_unref(old);
}

void CurveAnimation::run(double seconds, platform::TimingCurve curve, std::function<void(double)> step,
                         std::function<void()> done) {
    stop();
    // Read after stop() has raised it: if serial_ was 4, this run holds 5, and a later stop()
    // makes it 6 and so ends the run.
    const unsigned serial = serial_;
    // Written as a negation so that NaN also takes this branch instead of reaching the millisecond
    // conversion.
    if (!(seconds > 0) || !widget_) {
        if (step) step(1.0);
        finish(serial, std::move(done));
        return;
    }
    auto* run = new Run{alive_, this, serial, curve, std::move(step), std::move(done)};
    AdwAnimationTarget* target =
        adw_callback_animation_target_new(onValue, run, [](gpointer data) { delete static_cast<Run*>(data); });
    const auto milliseconds = static_cast<guint>(std::lround(seconds * 1000));
    animation_ = adw_timed_animation_new(widget_, 0, 1, milliseconds, target);
    adw_timed_animation_set_easing(ADW_TIMED_ANIMATION(animation_), ADW_LINEAR);
    g_signal_connect(animation_, "done", G_CALLBACK(onDone), run);
    adw_animation_play(animation_);
}

void CurveAnimation::onValue(double value, gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (!run->current() || !run->step) return;
    run->step(run->curve.at(value));
}

void CurveAnimation::onDone(AdwAnimation*, gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (!run->current()) return;
    CurveAnimation* owner = run->owner;
    const unsigned serial = run->serial;
    auto done = std::move(run->done);
    AdwAnimation* finished = owner->animation_;
    // Cleared before finish(), so running() is already false when the completion runs.
    owner->animation_ = nullptr;
    owner->finish(serial, std::move(done));
    // The emission holds its own reference; `run` goes with the animation.
    if (finished) g_object_unref(finished);
}

void CurveAnimation::finish(unsigned serial, std::function<void()> done) {
    if (!done) return;
    struct Later {
        WeakAlive alive;
        CurveAnimation* owner;
        unsigned serial;
        std::function<void()> done;
    };
    // Never from inside the caller or the engine's frame: the completion may start another run.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* later = static_cast<Later*>(data);
            // Checked again here, since a stop(), a new run() or destruction may come between
            // posting and this turn.
            if (later->alive.lock() && later->owner->serial_ == later->serial) later->done();
            return G_SOURCE_REMOVE;
        },
        new Later{alive_, this, serial, std::move(done)}, [](gpointer data) { delete static_cast<Later*>(data); });
}

}  // namespace vantu::gtkui
