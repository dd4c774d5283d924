// TextInserter: switching on the trees of apps that build them only on demand.

#include "Core/AppCatalog.h"
#include "Insertion/TextInserter.h"

namespace zindle {

Task<bool> TextInserter::wakeIfListed(RunningApp app)
{
    if (!AppCatalog::is(app.bundleID, AppKind::webHosted))
        co_return false;
    co_return co_await services_.accessibility.wake(app.pid);
}

// An empty `app` falls back to the frontmost one. False also covers no target at all, this program
// itself and an app that the catalogue does not list as web hosted.
Task<bool> TextInserter::warmFrontOr(std::optional<RunningApp> app)
{
    if (!services_.accessibility.isAvailable())
        co_return false;
    const std::optional<RunningApp> target = app ? app : services_.apps.frontmost();
    if (!target || isOwnProcess(*target))
        co_return false;
    co_return co_await wakeIfListed(*target);
}

void TextInserter::scheduleAccessibilityWarmup(const RunningApp& app)
{
    if (isOwnProcess(app) || !AppCatalog::is(app.bundleID, AppKind::webHosted))
        return;
    // The check captures only the pid and reads the running list afresh when called. The task
    // copies `app`, since the reference may be gone by the time it runs.
    warmupScheduler_.schedule(
        app.pid, [this, pid = app.pid] { return isRunning(pid); },
        [this, app]() -> Task<void> {
            // Availability is asked when the task runs, not when it is scheduled. `this` and `app`
            // live in the closure, so the closure must outlive the coroutine.
            if (services_.accessibility.isAvailable())
                co_await prepareAccessibility(app);
        });
}

void TextInserter::warmRunningApplications()
{
    for (const RunningApp& app : services_.apps.running())
        scheduleAccessibilityWarmup(app);
}

bool TextInserter::isRunning(qint64 pid) const
{
    const std::vector<RunningApp> running = services_.apps.running();
    return std::any_of(running.begin(), running.end(), [pid](const RunningApp& app) { return app.pid == pid; });
}

bool TextInserter::isOwnProcess(const RunningApp& app) const
{
    return app.pid == services_.apps.ownPid();
}

} // namespace zindle
