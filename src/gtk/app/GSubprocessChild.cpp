#include "gtk/app/GSubprocessChild.h"

#include <signal.h>

namespace vantu::gtkui {
namespace {

struct Watch {
    WeakAlive alive;
    std::function<void(platform::ChildExit)> onExit;
    bool* ended;
};

}  // namespace

GSubprocessChild::GSubprocessChild(GSubprocess* process, std::function<void(platform::ChildExit)> onExit)
    : process_(process) {
    // The wait holds the process until it ends; the end reaches `onExit` even once this object is
    // gone, since the receiver holds its owner weakly.
    auto* watch = new Watch{alive_, std::move(onExit), &ended_};
    g_subprocess_wait_async(process, nullptr, handleExit, watch);
}

void GSubprocessChild::handleExit(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Watch> watch(static_cast<Watch*>(data));
    auto* process = G_SUBPROCESS(source);
    g_subprocess_wait_finish(process, result, nullptr);
    const auto exit =
        g_subprocess_get_successful(process) ? platform::ChildExit::success : platform::ChildExit::failure;
    if (watch->alive.lock()) *watch->ended = true;
    if (watch->onExit) watch->onExit(exit);
}

void GSubprocessChild::closeInput() {
    GOutputStream* input = g_subprocess_get_stdin_pipe(process_.get());
    // A child that no longer reads may have closed its end: that failure changes nothing.
    if (input && !g_output_stream_is_closed(input)) g_output_stream_close(input, nullptr, nullptr);
}

void GSubprocessChild::sendSignal(platform::ChildSignal signal) {
    if (ended_) return;
    // GSubprocess signals only a child it has not reaped yet.
    g_subprocess_send_signal(process_.get(), signal == platform::ChildSignal::kill ? SIGKILL : SIGTERM);
}

}  // namespace vantu::gtkui
