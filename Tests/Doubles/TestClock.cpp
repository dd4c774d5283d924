#include "TestClock.h"

#include "RunLoop.h"
#include "Support/Async/Loop.h"

#include <QTimeZone>

namespace zindle::testing {

TestClock::TestClock() : wallStart_(QDateTime(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc())), wallStartAt_(now_)
{
    Clock::install(this);
}

TestClock::~TestClock()
{
    // The test's objects cancel their tasks as they go, and a cancelled task unwinds on a later turn of the loop,
    // where its sleep forgets its timer here. Those turns come now, while this clock exists: after it, the frames
    // would never be resumed, and so never freed.
    settle();
    Clock::install(nullptr);
}

QDateTime TestClock::currentDateTime() const
{
    return wallStart_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(now_ - wallStartAt_).count());
}

void TestClock::setDateTime(const QDateTime& wallTime)
{
    wallStart_ = wallTime;
    wallStartAt_ = now_;
}

Clock::TimerId TestClock::schedule(Duration delay, std::function<void()> fire)
{
    const TimerId id = next_++;
    if (delay <= Duration::zero()) {
        // Due already: it fires on the next turn of the loop, as the system clock's would, without any advance.
        timers_.emplace(now_, std::pair{id, std::move(fire)});
        LoopContext::current()->post([this, id] { fireIfPending(id); });
        return id;
    }
    timers_.emplace(now_ + delay, std::pair{id, std::move(fire)});
    return id;
}

void TestClock::cancel(TimerId timer)
{
    std::erase_if(timers_, [timer](const auto& entry) { return entry.second.first == timer; });
}

void TestClock::fireIfPending(TimerId timer)
{
    for (auto entry = timers_.begin(); entry != timers_.end(); ++entry) {
        if (entry->second.first == timer) {
            auto fire = std::move(entry->second.second);
            timers_.erase(entry);
            fire();
            return;
        }
    }
}

void TestClock::advance(Duration by)
{
    const TimePoint target = now_ + by;
    while (!timers_.empty() && timers_.begin()->first <= target) {
        auto due = timers_.extract(timers_.begin());
        now_ = due.key();
        due.mapped().second();
    }
    now_ = target;
}

} // namespace zindle::testing
