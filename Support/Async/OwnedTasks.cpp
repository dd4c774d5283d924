#include "Support/Async/OwnedTasks.h"

#include <QCoreApplication>
#include <QTimer>

#include <optional>

namespace zindle {

void OwnedTasks::keep(Spawned<void> task)
{
    std::erase_if(tasks_, [](const Spawned<void>& own) { return own.isDone(); });
    tasks_.push_back(std::move(task));
}

void OwnedTasks::cancelAndJoin()
{
    // Qt's timed processEvents never waits for an event: each turn sleeps until one comes, and the tick makes sure
    // that one comes.
    std::optional<QTimer> tick;
    for (;;) {
        std::erase_if(tasks_, [](const Spawned<void>& own) { return own.isDone(); });
        for (const Spawned<void>& own : tasks_)
            own.cancel();
        if (tasks_.empty() || !QCoreApplication::instance())
            return;
        if (!tick) {
            tick.emplace();
            tick->start(10);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace zindle
