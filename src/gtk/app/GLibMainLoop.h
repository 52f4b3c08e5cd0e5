/*
 * Declares a main loop on GLib sources, whose one shared state is the table of sources still
 * waiting: starting a timer adds to it, firing or cancelling takes away.
 */
#pragma once

#include <cstddef>
#include <map>

#include "platform/MainLoop.h"

namespace vantu::gtkui {

class GLibMainLoop : public platform::MainLoop {
public:
    ~GLibMainLoop() override;
    void post(std::function<void()> task) override;
    TimerId startTimer(platform::Duration delay, std::function<void()> task) override;
    void cancelTimer(TimerId timer) override;
    // Posted tasks and timers that have neither run nor been cancelled.
    std::size_t outstanding() const { return sources_.size(); }
    platform::Clock::time_point now() const override { return platform::Clock::now(); }
    std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }

private:
    struct Pending;
    static int fire(void* data);
    // Raised before use, so the first id is 1.
    TimerId lastId_ = 0;
    // Timer id to GLib source id; an entry must go when its source does, since the destructor
    // removes every source listed.
    std::map<TimerId, unsigned> sources_;
};

}  // namespace vantu::gtkui
