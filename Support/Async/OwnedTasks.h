#pragma once
// OwnedTasks: the spawned tasks of one object that must not outlive it. The object keeps here each task it spawns,
// and cancelAndJoin() (also run by the destructor) cancels them and gives the loop turns until every one has ended,
// so none of them resumes into an object that is gone. run() makes a caller's work one of these tasks: the caller
// awaits its result or error, and the caller's cancellation reaches the work. The owner's thread only.

#include "Support/Async/Group.h"
#include "Support/Async/Spawn.h"

#include <vector>

namespace zindle {

class OwnedTasks
{
public:
    OwnedTasks() = default;
    OwnedTasks(const OwnedTasks&) = delete;
    OwnedTasks& operator=(const OwnedTasks&) = delete;
    ~OwnedTasks() { cancelAndJoin(); }

    void keep(Spawned<void> task);

    template <class T>
    Task<T> run(Task<T> work);

    // A cancelled task resumes on a later turn to unwind, and what it runs on its way out may still read the owner;
    // tasks that start meanwhile are cancelled in turn. Without an application object no turn ever comes, so the
    // tasks are only cancelled.
    void cancelAndJoin();

private:
    std::vector<Spawned<void>> tasks_;
};

template <class T>
Task<T> OwnedTasks::run(Task<T> work)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    const Spawned<void> own = spawn([](Task<T> work, std::shared_ptr<detail::Outcome<T>> outcome) -> Task<void> {
        co_await detail::recordOutcome(std::move(work), outcome.get());
    }(std::move(work), outcome));
    keep(own);
    {
        const std::stop_token callerStop = co_await currentStopToken();
        const std::stop_callback forwardCancel(callerStop, [own] { own.cancel(); });
        // Only the work's end may end this wait: the cancellation travels into the work, and its answer comes back.
        co_await own.untilDone();
    }
    if constexpr (std::is_void_v<T>)
        outcome->take();
    else
        co_return outcome->take();
}

} // namespace zindle
