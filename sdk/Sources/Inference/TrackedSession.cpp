/*
 * Meters the runs of a wrapped session by device: run() finds or makes the device's counter,
 * records the call, forwards the work and, once that succeeds, restarts the flush timer. Clients
 * and the lifecycle observer are created on first use, so an unused session has nothing to
 * suspend. The timer, the debug hook and the lifecycle callback hold the session weakly, while a
 * run in progress holds it strongly. The factories at the end put this wrapper around the sessions
 * they return.
 */
#include "Inference/TrackedSession.h"

#include "Inference/InferenceError.h"
#include "Inference/RuntimeSession.h"

#include "Usage/TelemetryDebug.h"

#include "Support/Async/Clock.h"

#include <atomic>

namespace kvt {
namespace {

std::uint64_t nextCounterId()
{
    // Atomic because sessions may live on different threads. Ids are unique across all sessions in
    // the process, so a call group can span several of them; a counter made again after eviction
    // gets a new id.
    static std::atomic<std::uint64_t> next = 0;
    return ++next;
}

} // namespace

std::shared_ptr<TrackedSession> TrackedSession::make(std::shared_ptr<InferenceSession> wrapping, Options options)
{
    // The constructor is private, out of reach of make_shared. Shared ownership is required, since
    // run() calls shared_from_this().
    std::shared_ptr<TrackedSession> session(new TrackedSession(std::move(wrapping), std::move(options)));
    if (Usage::telemetryDebugEnabled()) {
        TelemetryDebug::shared().registerFlushHook(
            [weak = std::weak_ptr<TrackedSession>(session)] { return forceFlushHook(weak); });
    }
    return session;
}

TrackedSession::TrackedSession(std::shared_ptr<InferenceSession> wrapping, Options options)
    : wrapped_(std::move(wrapping)),
      storage_(options.storage ? options.storage : Usage::defaultStorage()),
      flushAfter_(options.flushAfter)
{
    makeDeviceClient_ = options.clientFactory;
    if (!makeDeviceClient_) {
        // Captures storage_ rather than options.storage, so that the default storage reaches the
        // clients too.
        makeDeviceClient_ = [appId = options.appId, sdk = options.sdk, storage = storage_, windowMs = options.windowMs](
                                const QString& deviceId) {
            return Usage::makeClient(
                {.appId = appId, .sdk = sdk, .deviceId = deviceId, .windowMs = windowMs, .storage = storage});
        };
    }
}

TrackedSession::~TrackedSession()
{
    // The observer and the timer are stopped before the counters are suspended for the last time.
    lifecycle_.reset();
    pendingFlush_.cancel();
    if (started_) {
        for (auto& [device, counter] : clients_)
            counter.client->suspend();
    }
}

void TrackedSession::startIfNeeded()
{
    if (started_)
        return;
    started_ = true;
    // The callback only posts to the home loop, so suspend() runs on the session's own thread. It
    // carries its own copy of home, as the session may be gone by then.
    lifecycle_ = std::make_unique<LifecycleObserver>([weak = weak_from_this(), home = home_] {
        home->post([weak] {
            if (const auto session = weak.lock())
                session->suspend();
        });
    });
}

const QString& TrackedSession::defaultDevice()
{
    if (!cachedDefaultDevice_)
        cachedDefaultDevice_ = storage_->persistentDeviceId();
    return *cachedDefaultDevice_;
}

TrackedSession::Counter& TrackedSession::counterFor(const QString& deviceId)
{
    if (const auto found = clients_.find(deviceId); found != clients_.end())
        return found->second;
    auto& counter = clients_[deviceId];
    counter = Counter{nextCounterId(), makeDeviceClient_(deviceId)};
    deviceOrder_.push_back(deviceId);
    // With 512 devices known, a 513th pushes out the one created first, however recently it was
    // used. Its client is flushed before it is destroyed. The new device is last in the order, so
    // it is never the one removed.
    if (clients_.size() > maxDevices) {
        const QString oldest = deviceOrder_.front();
        deviceOrder_.erase(deviceOrder_.begin());
        clients_.at(oldest).client->flush({.beacon = false});
        clients_.erase(oldest);
    }
    return clients_.at(deviceId);
}

zindle::Task<std::vector<Tensor>> TrackedSession::run(
    TensorMap inputs, std::vector<QString> outputs, std::optional<QString> deviceId)
{
    // The session may go while the wrapped one works; this keeps it for the run.
    const std::shared_ptr<TrackedSession> self = shared_from_this();
    startIfNeeded();
    Counter& counter = counterFor(deviceId ? *deviceId : defaultDevice());
    counter.client->start();
    const std::shared_ptr<InferenceCallGroup> group = co_await InferenceContext::callGroup.get();
    // Counted before the work, so that a failing run counts too.
    if (!group || group->claim(counter.id))
        counter.client->recordCall(1);
    // The device id is not passed on. If this throws, no flush is scheduled, and an earlier
    // pending one stays.
    std::vector<Tensor> result = co_await wrapped_->run(std::move(inputs), std::move(outputs));
    scheduleFlush();
    co_return result;
}

void TrackedSession::scheduleFlush()
{
    // Each success restarts the wait: with a 3 s delay, runs ending at 0 s and 2 s give one flush
    // at 5 s.
    pendingFlush_.cancel();
    pendingFlush_ = zindle::spawn(flushLater(weak_from_this(), flushAfter_));
}

zindle::Task<void> TrackedSession::flushLater(std::weak_ptr<TrackedSession> session, std::chrono::milliseconds delay)
{
    co_await zindle::sleepFor(delay);
    // Stops a timer that was cancelled from flushing once its sleep is over.
    co_await zindle::throwIfCancelled();
    if (const auto alive = session.lock())
        alive->flush();
}

void TrackedSession::flush()
{
    for (auto& [device, counter] : clients_)
        counter.client->flush({.beacon = false});
}

void TrackedSession::suspend()
{
    if (!started_)
        return;
    pendingFlush_.cancel();
    pendingFlush_ = {};
    // The counters stay in the map; the next run for a device calls start() on the same client.
    for (auto& [device, counter] : clients_)
        counter.client->suspend();
}

void TrackedSession::debugForceFlush()
{
    // Marks the session as started, so that the counter made below is also suspended later.
    startIfNeeded();
    UsageClient& client = *counterFor(defaultDevice()).client;
    client.recordCall(1);
    client.load();
}

zindle::Task<void> TrackedSession::forceFlushHook(std::weak_ptr<TrackedSession> session)
{
    if (const auto alive = session.lock())
        alive->debugForceFlush();
    co_return;
}

std::shared_ptr<InferenceSession> tracked(std::shared_ptr<InferenceSession> session, SDKInfo sdk)
{
    return TrackedSession::make(std::move(session), {.sdk = std::move(sdk)});
}

std::shared_ptr<InferenceSession> inferenceSession(
    const QString& modelPath, ComputeUnits computeUnits, const std::optional<QString>& functionName, SDKInfo sdk)
{
    return tracked(std::make_shared<RuntimeSession>(modelPath, computeUnits, functionName), std::move(sdk));
}

std::shared_ptr<InferenceSession> inferenceSession(const StoredModel& model, const QString& relativePath,
    ComputeUnits computeUnits, const std::optional<QString>& functionName, SDKInfo sdk)
{
    return inferenceSession(model.path(relativePath), computeUnits, functionName, std::move(sdk));
}

std::shared_ptr<InferenceSession> inferenceSession(const QByteArray& modelBytes, SDKInfo sdk)
{
    throw InferenceError::sessionUnavailable(QStringLiteral("in-memory models need LiteRT (Android/Linux)"));
}

} // namespace kvt
