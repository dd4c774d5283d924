#include "Support/Async/OwnedTasks.h"

#include <QCoreApplication>

namespace zindle {

void OwnedTasks::keep(Spawned<void> task)
{
    std::erase_if(tasks_, [](const Spawned<void>& own) { return own.isDone(); });
    tasks_.push_back(std::move(task));
}

void OwnedTasks::cancelAndJoin()
{
    for (;;) {
        std::erase_if(tasks_, [](const Spawned<void>& own) { return own.isDone(); });
        for (const Spawned<void>& own : tasks_)
            own.cancel();
        if (tasks_.empty() || !QCoreApplication::instance())
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
}

} // namespace zindle
