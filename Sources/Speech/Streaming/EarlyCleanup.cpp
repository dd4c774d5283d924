/*
 * Runs a cleanup ahead of need and gives it out only for an identical text. prepare() spawns a
 * task that waits and then runs the operation; result() awaits that task, or swaps it for one that
 * skips the wait. A waiting task shares ownership of State, so it can still use it after this
 * object has gone.
 */
#include "Speech/Streaming/EarlyCleanup.h"

#include "Support/Async/Clock.h"

namespace zindle {
namespace {

// Long enough that a quick run of pauses starts one request.
constexpr Clock::Duration settle = std::chrono::milliseconds(350);

} // namespace

EarlyCleanup::EarlyCleanup() : state_(std::make_shared<State>())
{}

EarlyCleanup::~EarlyCleanup()
{
    cancel();
}

void EarlyCleanup::prepare(const QString& source, Operation operation)
{
    if (source.isEmpty() || source == state_->source || state_->attempts >= attemptLimit)
        return;
    state_->source = source;
    state_->pendingOperation = operation;
    // The task gets the number that replaceTask() is about to set: at generation 4 it is given 5,
    // and storing it makes the field 5.
    replaceTask(spawn(settleThenRun(state_, state_->generation + 1, std::move(operation))));
}

Task<std::optional<QString>> EarlyCleanup::result(QString text)
{
    if (text != state_->source || !state_->task) {
        cancel();
        return []() -> Task<std::optional<QString>> { co_return std::nullopt; }();
    }
    // An operation still pending means the wait is not over. The attempt is counted here, and the
    // replaced waiter, now of an older generation, cannot count it again.
    if (state_->pendingOperation) {
        Operation operation = std::exchange(state_->pendingOperation, {});
        state_->attempts += 1;
        replaceTask(spawn(runNow(std::move(operation))));
    }
    return awaitTask(state_->task);
}

void EarlyCleanup::cancel()
{
    state_->task.cancel();
    state_->task = {};
    state_->pendingOperation = {};
    state_->source.clear();
    state_->generation += 1;
}

void EarlyCleanup::replaceTask(Spawned<QString> task)
{
    state_->task.cancel();
    state_->task = std::move(task);
    state_->generation += 1;
}

Task<QString> EarlyCleanup::settleThenRun(std::shared_ptr<State> state, quint64 generation, Operation operation)
{
    co_await sleepFor(settle);
    co_await throwIfCancelled();
    // A replaced task must not clear its successor's operation nor count an attempt for it.
    if (state->generation == generation) {
        state->pendingOperation = {};
        state->attempts += 1;
    }
    co_return co_await operation();
}

Task<QString> EarlyCleanup::runNow(Operation operation)
{
    co_return co_await operation();
}

Task<std::optional<QString>> EarlyCleanup::awaitTask(Spawned<QString> task)
{
    co_return co_await task;
}

} // namespace zindle
