/*
 * Runs tasks once on GLib's default main context, as idle or timeout sources. Each source owns a
 * heap record of its task, and the loop maps its own timer ids to source ids until the task runs
 * or is cancelled.
 */
#include "gtk/app/GLibMainLoop.h"

#include <glib.h>

namespace vantu::gtkui {

struct GLibMainLoop::Pending {
    GLibMainLoop* loop;
    TimerId id;
    std::function<void()> task;
};

GLibMainLoop::~GLibMainLoop() {
    for (auto& [id, source] : sources_) g_source_remove(source);
}

void GLibMainLoop::post(std::function<void()> task) { startTimer(platform::Duration(0), std::move(task)); }

int GLibMainLoop::fire(void* data) {
    auto* pending = static_cast<Pending*>(data);
    // Erased before the task runs, so a task that cancels its own id does nothing.
    pending->loop->sources_.erase(pending->id);
    auto task = std::move(pending->task);
    task();
    return G_SOURCE_REMOVE;
}

platform::MainLoop::TimerId GLibMainLoop::startTimer(platform::Duration delay, std::function<void()> task) {
    TimerId id = ++lastId_;
    auto* pending = new Pending{this, id, std::move(task)};
    // GLib calls this however the source ends, by firing or by removal, so the record is freed
    // once.
    auto destroy = [](void* data) { delete static_cast<Pending*>(data); };
    // A negative delay becomes 0 and takes the idle path.
    const auto ms = static_cast<unsigned>(std::max<long long>(0, delay.count()));
    unsigned source = ms == 0 ? g_idle_add_full(G_PRIORITY_DEFAULT, fire, pending, destroy)
                              : g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fire, pending, destroy);
    sources_[id] = source;
    return id;
}

void GLibMainLoop::cancelTimer(TimerId timer) {
    auto it = sources_.find(timer);
    if (it == sources_.end()) return;
    g_source_remove(it->second);
    sources_.erase(it);
}

}  // namespace vantu::gtkui
