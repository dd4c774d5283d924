/*
 * Runs one cloud cleanup ahead of time and hands it on if the text still matches. prepare() files
 * the operation as pending and spawns a timed wait; when that ends, or result() asks sooner, the
 * operation leaves pending and started is set. The wait shares the State, so its writes stay valid
 * if this object goes first.
 */
#include "Cleanup/Cloud/EarlyCloudCleanup.h"

#include "Support/Async/Clock.h"

#include <chrono>

namespace zindle {
namespace {

// Long enough that a quick run of pauses starts one request, short enough to finish before most releases.
constexpr Clock::Duration settle = std::chrono::milliseconds(500);

} // namespace

EarlyCloudCleanup::EarlyCloudCleanup() : state_(std::make_shared<State>())
{}

EarlyCloudCleanup::~EarlyCloudCleanup()
{
    cancel();
}

void EarlyCloudCleanup::prepare(const QString& source, Operation operation)
{
    if (source.isEmpty() || source == state_->source)
        return;
    cancel();
    // started outlives cancel(), so once a request has begun, a newer text ends it and gets none
    // of its own.
    if (state_->started)
        return;
    state_->source = source;
    state_->pending = operation;
    state_->task = spawn(waitThenRun(state_, std::move(operation)));
}

Task<std::optional<GatedCleanupResult>> EarlyCloudCleanup::result(QString source)
{
    if (source != state_->source || !state_->task) {
        cancel();
        co_return std::nullopt;
    }
    if (state_->pending) {
        state_->task.cancel();
        Operation operation = std::exchange(state_->pending, {});
        state_->started = true;
        state_->task = spawn(runNow(std::move(operation)));
    }
    const Spawned<GatedCleanupResult> task = state_->task;
    co_return co_await task;
}

void EarlyCloudCleanup::cancel()
{
    state_->task.cancel();
    state_->task = {};
    state_->pending = {};
    state_->source.clear();
}

Task<GatedCleanupResult> EarlyCloudCleanup::waitThenRun(std::shared_ptr<State> state, Operation operation)
{
    co_await sleepFor(settle);
    // A cancelled wait must stop here, or it would clear the pending operation of the text that
    // replaced it.
    co_await throwIfCancelled();
    state->pending = {};
    state->started = true;
    co_return co_await operation();
}

Task<GatedCleanupResult> EarlyCloudCleanup::runNow(Operation operation)
{
    co_return co_await operation();
}

} // namespace zindle
