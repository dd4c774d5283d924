#pragma once
// Runs the Qt event loop from a test until a condition holds or a task ends. Tests only: the programs never nest an
// event loop. The time limits guard against a hung test; they are far above what any wait needs, and a test that
// reaches one fails.

#include "Support/Async/Spawn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

namespace zindle::testing {

// Processes events until `done()` is true. Returns false if it was not true within `limit` of real time.
template <class Condition>
bool runUntil(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Processes the events already queued, and those they queue in turn, until none is left.
void runPending();

// Runs a task to its end and returns its value or rethrows its error.
template <class T>
T runTask(Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    Spawned<T> spawned = spawn(std::move(task));
    if (!runUntil([&] { return spawned.isDone(); }, limit)) {
        ADD_FAILURE() << "the task did not end in time";
        throw TaskCancelled();
    }
    return spawned.result();
}

} // namespace zindle::testing
