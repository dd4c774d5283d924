/*
 * Forces pending usage out and waits for its posts: flushAndWait runs the registered hooks, yields
 * a few times so that their sends can be tracked, then waits on each tracked channel.
 */
#include "Usage/TelemetryDebug.h"

#include "PlatformSupport/Environment.h"

#include "Support/Async/Wakeup.h"

namespace kvt {
namespace {

// Lets the tasks that are ready run before the awaiting task goes on.
struct Yield
{
    std::shared_ptr<zindle::detail::Wakeup> wakeup = std::make_shared<zindle::detail::Wakeup>();
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The coroutine is handed over first, so that the wake has something to resume.
        wakeup->suspendUntilWoken(awaiting);
        wakeup->claimAndWake();
    }
    void await_resume() const noexcept {}
};

} // namespace

TelemetryDebug& TelemetryDebug::shared()
{
    static auto* instance = new TelemetryDebug;
    return *instance;
}

void TelemetryDebug::registerFlushHook(FlushHook hook)
{
    QMutexLocker lock(&mutex_);
    flushHooks_.push_back(std::move(hook));
}

void TelemetryDebug::trackSend(SendInFlight send)
{
    QMutexLocker lock(&mutex_);
    inflight_.push_back(std::move(send));
}

zindle::Task<void> TelemetryDebug::flushAndWait()
{
    std::vector<FlushHook> hooks;
    {
        QMutexLocker lock(&mutex_);
        // Copied so that no lock is held while hooks run: a hook that sends reaches trackSend,
        // which takes this same non-recursive mutex.
        hooks = flushHooks_;
    }
    for (const FlushHook& hook : hooks)
        co_await hook();
    for (int i = 0; i < 5; ++i)
        co_await Yield{};
    std::vector<SendInFlight> taken;
    {
        QMutexLocker lock(&mutex_);
        // Taken after the hooks and yields to include their sends; posts tracked later stay for
        // the next call.
        taken.swap(inflight_);
    }
    for (const SendInFlight& send : taken) {
        while (co_await send->receive()) {}
    }
}

bool Usage::telemetryDebugEnabled()
{
    return environmentVariable(QStringLiteral("KVT_HTTP_DEBUG")).has_value();
}

} // namespace kvt
