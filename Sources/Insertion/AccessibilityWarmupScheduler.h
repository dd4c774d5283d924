#pragma once
// Keeps the trees of browsers and web-hosted apps switched on: it wakes an app at once and again after growing
// delays, with at most one series per process. A new series for the same process replaces the old one. Main thread:
// the jobs run there and suspend only in their pauses.

#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"

#include <functional>
#include <map>
#include <vector>

namespace zindle {

class AccessibilityWarmupScheduler
{
public:
    using Pause = std::function<Task<void>(Clock::Duration)>;

    explicit AccessibilityWarmupScheduler(std::vector<Clock::Duration> delays, Pause pause = sleepFor);
    ~AccessibilityWarmupScheduler();
    AccessibilityWarmupScheduler(const AccessibilityWarmupScheduler&) = delete;
    AccessibilityWarmupScheduler& operator=(const AccessibilityWarmupScheduler&) = delete;

    // Warms the process now and after each delay, while `stillRunning` holds.
    void schedule(qint64 pid, std::function<bool()> stillRunning, std::function<Task<void>()> warm);
    void cancel(qint64 pid);
    void cancelAll();

    bool hasJob(qint64 pid) const { return jobs_->contains(pid); }
    size_t jobCount() const { return jobs_->size(); }

private:
    struct Job
    {
        quint64 id = 0;
        Spawned<void> task;
    };
    // Shared with the jobs' tasks, which may wake once more after the scheduler is gone.
    using Jobs = std::map<qint64, Job>;

    static Task<void> run(std::shared_ptr<Jobs> jobs, qint64 pid, quint64 id, std::vector<Clock::Duration> delays,
        Pause pause, std::function<bool()> stillRunning, std::function<Task<void>()> warm);

    std::vector<Clock::Duration> delays_;
    Pause pause_;
    std::shared_ptr<Jobs> jobs_ = std::make_shared<Jobs>();
    quint64 nextId_ = 1;
};

} // namespace zindle
