#pragma once
// Watches, after the paste keys were sent, whether the target took the text: a check every interval, a fixed number
// of times. It decides once (confirmed or not) and then runs its finishing step exactly once, which gives the
// clipboard back. Main thread: the check and the finishing step run there.

#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class PasteAcknowledgement
{
public:
    using Check = std::function<Task<bool>()>;

    // Starts watching on a later turn of the loop.
    static std::shared_ptr<PasteAcknowledgement> start(
        int attempts, Clock::Duration interval, Check check, std::function<void()> finish);

    // Nothing until decided; true when the check held, false when the attempts ran out or the watch was stopped.
    std::optional<bool> confirmed() const { return confirmed_; }
    void cancel() const { task_.cancel(); }
    // Awaits the end of the watch, its finishing step included. Throws TaskCancelled when the waiter is cancelled.
    const Spawned<void>& ended() const { return task_; }

private:
    static Task<void> watch(std::shared_ptr<PasteAcknowledgement> self, int attempts, Clock::Duration interval,
        Check check, std::function<void()> finish);

    std::optional<bool> confirmed_;
    Spawned<void> task_;
};

} // namespace zindle
