/*
 * Runs each process's series as a coroutine that shares the job map with the scheduler and removes
 * its own entry when it finishes.
 */
#include "Insertion/AccessibilityWarmupScheduler.h"

namespace zindle {

AccessibilityWarmupScheduler::AccessibilityWarmupScheduler(std::vector<Clock::Duration> delays, Pause pause)
    : delays_(std::move(delays)), pause_(std::move(pause))
{}

AccessibilityWarmupScheduler::~AccessibilityWarmupScheduler()
{
    cancelAll();
}

namespace {

// The pid alone is not enough, since a newer job may have taken its place; the id tells them
// apart.
template <class Jobs>
bool isCurrent(const Jobs& jobs, qint64 pid, quint64 id)
{
    const auto job = jobs.find(pid);
    return job != jobs.end() && job->second.id == id;
}

} // namespace

void AccessibilityWarmupScheduler::schedule(
    qint64 pid, std::function<bool()> stillRunning, std::function<Task<void>()> warm)
{
    // Comes before the check, so an old series ends even when the process is no longer running.
    cancel(pid);
    if (!stillRunning())
        return;
    const quint64 id = nextId_++;
    (*jobs_)[pid] = Job{id, spawn(run(jobs_, pid, id, delays_, pause_, std::move(stillRunning), std::move(warm)))};
}

void AccessibilityWarmupScheduler::cancel(qint64 pid)
{
    if (auto job = jobs_->find(pid); job != jobs_->end()) {
        job->second.task.cancel();
        jobs_->erase(job);
    }
}

void AccessibilityWarmupScheduler::cancelAll()
{
    for (const auto& [pid, job] : *jobs_)
        job.task.cancel();
    jobs_->clear();
}

Task<void> AccessibilityWarmupScheduler::run(std::shared_ptr<Jobs> jobs, qint64 pid, quint64 id,
    std::vector<Clock::Duration> delays, Pause pause, std::function<bool()> stillRunning,
    std::function<Task<void>()> warm)
{
    const std::stop_token stop = co_await currentStopToken();
    if (!stop.stop_requested())
        co_await warm();
    for (const Clock::Duration delay : delays) {
        try {
            co_await pause(delay);
        } catch (...) {
            break; // a failed or cancelled wait ends the series quietly
        }
        // Much can change during a pause, so cancellation, replacement and the process itself are
        // checked again before each warm-up.
        if (stop.stop_requested() || !isCurrent(*jobs, pid, id) || !stillRunning())
            break;
        co_await warm();
    }
    // If job 1 gave way to job 2 for the same pid, erasing without this check would remove job 2's
    // entry.
    if (isCurrent(*jobs, pid, id))
        jobs->erase(pid);
}

} // namespace zindle
