#pragma once
// Runs the Qt event loop from a test until a condition holds or a task ends. Tests only: the programs never nest an
// event loop. The time limits guard against a hung test; they are far above what any wait needs, and a test that
// reaches one fails. Under a sanitizer every limit is stretched by `sanitizerSlowdown`.

#include "Support/Async/Spawn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace zindle::testing {

// How many times longer a wait may take in this build. The sanitizers check each memory access (and the thread
// sanitizer each synchronisation too), and beside other tests on a loaded machine a sanitized build needs several times
// the real time that a plain one does; a wait that a plain build passes with room would otherwise run out there.
#if __has_feature(thread_sanitizer)
inline constexpr int sanitizerSlowdown = 10;
#elif __has_feature(address_sanitizer)
inline constexpr int sanitizerSlowdown = 5;
#else
inline constexpr int sanitizerSlowdown = 1;
#endif

// Processes events until `done()` is true. Returns false if it was not true within `limit` of real time (times
// `sanitizerSlowdown`).
template <class Condition>
bool runUntil(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QDeadlineTimer deadline(limit * sanitizerSlowdown);
    // Qt's timed processEvents never waits for an event, so a loop of it alone spins a core for as long as the test
    // waits, beside the programs and models that the test is waiting for. Each turn sleeps until an event comes,
    // then handles what that event leads to until the loop is idle (up to 10 ms), so that the condition is read
    // between bursts of work, as before, and never halfway through one. The tick reads a condition that no event
    // announces (another thread's state, a file) as often as before.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Processes the events already queued, and those they queue in turn, until none is left (up to a few dozen turns).
void runPending();

// runPending, at the end of a test or of an object's life: a task that its owner cancelled on the way out unwinds
// on such a turn, and without a later one its frame would never be freed.
void settle();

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
