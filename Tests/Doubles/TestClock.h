#pragma once
// A clock that moves only when a test advances it, installed as the current clock for its lifetime. Timers due by
// the new time fire in order, each with the clock set to its own due time; a timer of no delay fires on the next
// turn of the loop. Main thread only.

#include "Support/Async/Clock.h"

#include <map>

namespace zindle::testing {

class TestClock final : public Clock
{
public:
    TestClock();
    ~TestClock() override;

    TimePoint now() const override { return now_; }
    QDateTime currentDateTime() const override;
    TimerId schedule(Duration delay, std::function<void()> fire) override;
    void cancel(TimerId timer) override;

    // Moves time forward and fires what became due. Woken tasks resume when the event loop next runs.
    void advance(Duration by);
    void setDateTime(const QDateTime& wallTime);
    size_t pendingTimers() const { return timers_.size(); }
    // Whether a timer is due at exactly `when`: a test can tell from it that a limit the code restarts has started.
    bool hasTimerAt(TimePoint when) const { return timers_.contains(when); }

private:
    void fireIfPending(TimerId timer);

    TimePoint now_{std::chrono::hours(1000)};
    QDateTime wallStart_;
    TimePoint wallStartAt_;
    TimerId next_ = 1;
    std::multimap<TimePoint, std::pair<TimerId, std::function<void()>>> timers_;
};

} // namespace zindle::testing
