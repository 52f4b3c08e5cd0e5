/*
 * Runs posted and delayed tasks on a clock that moves only when a test calls `advance`. A posted
 * task is a timer with no delay, so both kinds wait in one map ordered by due time, and
 * `runPending` is an advance of zero.
 */
#pragma once

#include <map>
#include <utility>

#include "platform/MainLoop.h"

namespace vantu::fakes {

// A main loop in virtual time: nothing runs until the test advances it.
class FakeMainLoop : public platform::MainLoop {
public:
    void post(std::function<void()> task) override { startTimer(platform::Duration(0), std::move(task)); }

    TimerId startTimer(platform::Duration delay, std::function<void()> task) override {
        TimerId id = ++lastId_;
        // Ids only grow, so tasks due at the same instant run in the order they were started.
        timers_.emplace(std::make_pair(now_ + delay, id), std::move(task));
        return id;
    }

    void cancelTimer(TimerId timer) override {
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->first.second == timer) {
                timers_.erase(it);
                return;
            }
    }

    platform::Clock::time_point now() const override { return now_; }
    std::chrono::system_clock::time_point wallNow() const override {
        return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(now_ - start_);
    }

    // Runs everything due within `span`, in time order, moving the clock as it goes.
    void advance(platform::Duration span) {
        auto end = now_ + span;
        while (!timers_.empty() && timers_.begin()->first.first <= end) {
            auto it = timers_.begin();
            // A timer started with a negative delay is due in the past; `max` keeps the clock from
            // going back to it.
            now_ = std::max(now_, it->first.first);
            auto task = std::move(it->second);
            // Erased before it runs, since the task may start or cancel timers itself.
            timers_.erase(it);
            task();
        }
        // With one timer at 3 s, `advance` by 10 s runs it at 3 s and still leaves the clock at 10
        // s.
        now_ = end;
    }
    void runPending() { advance(platform::Duration(0)); }
    std::size_t pendingTimers() const { return timers_.size(); }

private:
    platform::Clock::time_point start_{};
    platform::Clock::time_point now_{};
    std::chrono::system_clock::time_point wallStart_ =
        std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    TimerId lastId_ = 0;
    std::map<std::pair<platform::Clock::time_point, TimerId>, std::function<void()>> timers_;
};

}  // namespace vantu::fakes
