#pragma once
// Hands a function to the Qt event loop of a thread, to run on a later turn. Every wake-up of a task (a timer, a
// signal, a worker's result, a cancellation) goes through here, so a task always resumes on the thread that awaited,
// and never inside the call that woke it. Any thread may post; the target thread needs a running Qt event loop.
//
// The functions travel through a queue of our own, behind a standard mutex, and only a wake-up byte goes through the
// kernel: a thread sanitizer can then see every hand-over, which it cannot inside an uninstrumented Qt.

#include <functional>
#include <memory>

namespace zindle {

class LoopContext
{
public:
    // The calling thread's context, made on first use, for the life of the thread.
    static std::shared_ptr<LoopContext> current();

    // Runs `work` on this context's thread, on a later turn of its loop, after the work posted before it.
    // Dropped once the thread has ended.
    void post(std::function<void()> work);

    // Waits for work posted to this context and runs it. Qt delivers no events to a thread of a program that has
    // no application object, so such a thread serves its context by calling this in a loop. Its own thread only.
    void waitAndRunPosted();

    struct Queue;
    explicit LoopContext(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

private:
    std::shared_ptr<Queue> queue_;
};

} // namespace zindle
