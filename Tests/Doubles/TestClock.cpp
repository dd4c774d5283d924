#include "TestClock.h"

namespace zindle::testing {

TestClock::TestClock() : wallStart_(QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC)), wallStartAt_(now_)
{
    Clock::install(this);
}

TestClock::~TestClock()
{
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
    timers_.emplace(now_ + delay, std::pair{id, std::move(fire)});
    return id;
}

void TestClock::cancel(TimerId timer)
{
    std::erase_if(timers_, [timer](const auto& entry) { return entry.second.first == timer; });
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
