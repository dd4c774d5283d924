#pragma once
// Where time comes from. Everything that waits, times out or stamps a date asks Clock::current(), which is the
// system's clock unless a test has installed one that it advances by hand; a 30 s pause then costs a test nothing.
// Timers fire on the thread that scheduled them and are cancelled from that thread.

#include "Support/Async/Task.h"

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>

namespace zindle {

class Clock
{
public:
    using Duration = std::chrono::milliseconds;
    using TimePoint = std::chrono::steady_clock::time_point;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // The same clock, but counting the time the computer spent suspended too; for limits that a sleep must not
    // stretch. The system's is CLOCK_BOOTTIME.
    virtual TimePoint continuousNow() const { return now(); }
    virtual QDateTime currentDateTime() const = 0;
    // Calls `fire` once, `delay` from now, on the calling thread's loop.
    virtual TimerId schedule(Duration delay, std::function<void()> fire) = 0;
    // Forgets a timer that has not fired; unknown or fired timers are ignored.
    virtual void cancel(TimerId timer) = 0;

    static Clock& current();
    // Makes `clock` the current one until it is uninstalled with nullptr. For tests.
    static void install(Clock* clock);
};

// Seconds between two readings of a clock, as a double.
inline double secondsBetween(Clock::TimePoint start, Clock::TimePoint end)
{
    return std::chrono::duration<double>(end - start).count();
}

// Suspends the awaiting task for `delay` of the current clock; throws TaskCancelled when cancelled first.
Task<void> sleepFor(Clock::Duration delay);

} // namespace zindle
