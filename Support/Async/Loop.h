#pragma once
// Hands a function to the Qt event loop of a thread, to run on a later turn. Every wake-up of a task (a timer, a
// signal, a worker's result, a cancellation) goes through here, so a task always resumes on the thread that awaited,
// and never inside the call that woke it. Any thread may post; the target thread needs a running Qt event loop.

#include <QObject>
#include <QPointer>

#include <functional>

namespace zindle {

class LoopContext
{
public:
    // The context of the calling thread: a QObject that lives there for the life of the thread.
    static QObject* current();

    // Runs `work` on `context`'s thread, on a later turn of its loop. Dropped if the context is gone by then.
    static void post(QObject* context, std::function<void()> work);
};

} // namespace zindle
