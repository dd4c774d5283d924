/*
 * Supplies the current time and one-shot timers, and builds a coroutine sleep on them.
 * Clock::current() picks the installed clock or, when there is none, one process-wide system
 * clock. A sleep schedules a timer whose firing wakes the task, while a cancelled sleep takes the
 * timer back. Timers of all threads share one mutex-guarded table.
 */
#include "Support/Async/Clock.h"

#include "Support/Async/Wakeup.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <atomic>

#include <time.h>

namespace zindle {
namespace {

class SystemClock final : public Clock
{
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    TimePoint continuousNow() const override
    {
        // After a 60 s suspend this has gained 60 s on now(), so only subtract readings taken by
        // the same method.
        timespec reading{};
        clock_gettime(CLOCK_BOOTTIME, &reading);
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
            std::chrono::seconds(reading.tv_sec) + std::chrono::nanoseconds(reading.tv_nsec)));
    }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTimeUtc(); }

    TimerId schedule(Duration delay, std::function<void()> fire) override
    {
        const TimerId id = next_++;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fire = std::move(fire)] {
            // A cancelled timer runs on until its deferred delete, which a loop may not reach before the timeout
            // (never, for a cancel made outside any event); what it would call may be gone by then.
            if (!forget(id))
                return;
            // Deferred because this lambda, with the fire it holds, belongs to the timer and is
            // still running.
            timer->deleteLater();
            fire();
        });
        {
            QMutexLocker lock(&mutex_);
            timers_.insert(id, timer);
        }
        timer->start(delay);
        return id;
    }

    void cancel(TimerId id) override
    {
        if (QPointer<QTimer> timer = forget(id))
            timer->deleteLater();
    }

private:
    // Looks up and removes in one locked step, so of a timeout and a cancel only the first gets
    // the timer; the other, like an unknown id, gets null.
    QPointer<QTimer> forget(TimerId id)
    {
        QMutexLocker lock(&mutex_);
        return timers_.take(id);
    }

    std::atomic<TimerId> next_ = 1;
    QMutex mutex_;
    QHash<TimerId, QPointer<QTimer>> timers_;
};

SystemClock& systemClock()
{
    static SystemClock clock;
    return clock;
}

std::atomic<Clock*> installed = nullptr;

struct SleepAwaiter
{
    Clock::Duration delay;
    std::shared_ptr<detail::Wakeup> wakeup = std::make_shared<detail::Wakeup>();
    // Kept from construction, so that cancel reaches the clock that scheduled even if another is
    // installed meanwhile.
    Clock* clock = &Clock::current();
    Clock::TimerId timer = 0;

    bool await_ready() const noexcept { return false; }
    template <class AwaitingPromise>
    void await_suspend(std::coroutine_handle<AwaitingPromise> awaiting)
    {
        wakeup->suspend(awaiting, [this] { clock->cancel(timer); });
        // The callback shares ownership of the wakeup and so does not depend on the awaiter still
        // existing.
        timer = clock->schedule(delay, [wakeup = wakeup] { wakeup->claimAndWake(); });
    }
    void await_resume() const { wakeup->throwIfCancelled(); }
};

} // namespace

Clock& Clock::current()
{
    Clock* clock = installed.load(std::memory_order_acquire);
    return clock ? *clock : systemClock();
}

void Clock::install(Clock* clock)
{
    installed.store(clock, std::memory_order_release);
}

Task<void> sleepFor(Clock::Duration delay)
{
    co_await SleepAwaiter{delay};
}

} // namespace zindle
