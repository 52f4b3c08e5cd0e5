#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vantu::platform {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::milliseconds;

// The application's one event loop. Tests drive a fake of it in virtual time.
class MainLoop {
public:
    using TimerId = std::uint64_t;

    virtual ~MainLoop() = default;

    // Runs `task` on a later turn of the loop.
    virtual void post(std::function<void()> task) = 0;
    // Runs `task` once after `delay`; the answer cancels it through cancelTimer.
    virtual TimerId startTimer(Duration delay, std::function<void()> task) = 0;
    // Cancelling a timer that already ran, or was cancelled, does nothing.
    virtual void cancelTimer(TimerId timer) = 0;
    virtual Clock::time_point now() const = 0;
    // Wall-clock time, for cookie expiry and similar dates.
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

}  // namespace vantu::platform
