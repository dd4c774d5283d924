#pragma once
// The usage meter's debug mode, on while "KVT_HTTP_DEBUG" is set (to anything, the empty text included; read afresh
// each time). TelemetryDebug keeps the flush hooks of tracked sessions and the posts of reports in flight, so that a
// host can force pending usage out and wait until every report has been posted. Its lists may be touched from any
// thread; flushAndWait runs the hooks on the awaiting thread, so await it on the thread that made the sessions.

#include "Support/Async/Channel.h"
#include "Support/Async/Task.h"

#include <QMutex>

#include <functional>
#include <memory>
#include <vector>

namespace kvt {

// The end of one report's post: closed when the post is over, whatever its outcome.
using SendInFlight = std::shared_ptr<zindle::Channel<bool>>;

class TelemetryDebug
{
public:
    using FlushHook = std::function<zindle::Task<void>()>;

    static TelemetryDebug& shared();

    // Hooks are never removed; one added twice runs twice.
    void registerFlushHook(FlushHook hook);
    void trackSend(SendInFlight send);
    // Runs every hook in order of registration, lets ready work run, then waits for the posts tracked so far.
    zindle::Task<void> flushAndWait();

private:
    QMutex mutex_;
    std::vector<FlushHook> flushHooks_;
    std::vector<SendInFlight> inflight_;
};

namespace Usage {
bool telemetryDebugEnabled();
} // namespace Usage

} // namespace kvt
