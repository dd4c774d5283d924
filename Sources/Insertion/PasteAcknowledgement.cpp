/*
 * Runs the watch as a spawned task that sleeps before each check and ends at the first one that
 * holds.
 */
#include "Insertion/PasteAcknowledgement.h"

namespace zindle {

std::shared_ptr<PasteAcknowledgement> PasteAcknowledgement::start(
    int attempts, Clock::Duration interval, Check check, std::function<void()> finish)
{
    auto acknowledgement = std::make_shared<PasteAcknowledgement>();
    // The task holds its own reference, so the object lives until the watch ends even if the
    // caller drops it.
    acknowledgement->task_ = spawn(watch(acknowledgement, attempts, interval, std::move(check), std::move(finish)));
    return acknowledgement;
}

Task<void> PasteAcknowledgement::watch(std::shared_ptr<PasteAcknowledgement> self, int attempts,
    Clock::Duration interval, Check check, std::function<void()> finish)
{
    bool held = false;
    for (int attempt = 0; attempt < attempts && !held; ++attempt) {
        try {
            co_await sleepFor(interval);
        } catch (const TaskCancelled&) {
            break;
        }
        held = co_await check();
    }
    // Set before finish() runs, so that step can already read the decision.
    self->confirmed_ = held;
    finish();
}

} // namespace zindle
