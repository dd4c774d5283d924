#pragma once
// Every inference session the SDK hands out is metered. A TrackedSession wraps a session: each run counts one call
// for the device it runs for (at most one per call group), forwards the work, and 3 s after the last successful run
// asks every device's usage counter to send what it has. When the host becomes inactive or is about to quit, and
// when the session goes, every counter is suspended, which saves its state and sends what is pending.
//
// A tracked session is confined to the thread that made it (its runs, flushes and lifecycle hops all happen there);
// the wrapped session does the work, and runs for several devices proceed side by side while it does.

#include "Inference/InferenceSession.h"
#include "Inference/LifecycleObserver.h"
#include "ModelStore/ModelStore.h"
#include "Usage/UsageClient.h"

#include "Support/Async/Spawn.h"

#include <chrono>
#include <map>
#include <memory>

namespace kvt {

class TrackedSession final : public InferenceSession, public std::enable_shared_from_this<TrackedSession>
{
public:
    using ClientFactory = std::function<std::unique_ptr<UsageClient>(const QString& deviceId)>;

    struct Options
    {
        std::optional<QString> appId;
        SDKInfo sdk;
        std::shared_ptr<UsageStorage> storage; // the standard user defaults when absent
        qint64 windowMs = Usage::dayMs;
        std::chrono::milliseconds flushAfter = std::chrono::seconds(3);
        ClientFactory clientFactory; // Usage::makeClient when absent
    };

    static constexpr size_t maxDevices = 512;

    static std::shared_ptr<TrackedSession> make(std::shared_ptr<InferenceSession> wrapping, Options options);
    ~TrackedSession() override;

    using InferenceSession::run;
    zindle::Task<std::vector<Tensor>> run(
        TensorMap inputs, std::vector<QString> outputs, std::optional<QString> deviceId) override;
    std::optional<std::int64_t> inputWidth(const QString& name) const override { return wrapped_->inputWidth(name); }

    // Records one call for the default device and sends a load event at once.
    void debugForceFlush();
    // Cancels the pending flush and suspends every counter; nothing before the first use.
    void suspend();
    // Asks every counter to send what it has, as the debounced flush does.
    void flush();

private:
    struct Counter
    {
        std::uint64_t id; // what call groups remember of it
        std::unique_ptr<UsageClient> client;
    };

    TrackedSession(std::shared_ptr<InferenceSession> wrapping, Options options);
    void startIfNeeded();
    Counter& counterFor(const QString& deviceId);
    const QString& defaultDevice();
    void scheduleFlush();
    static zindle::Task<void> flushLater(std::weak_ptr<TrackedSession> session, std::chrono::milliseconds delay);
    static zindle::Task<void> forceFlushHook(std::weak_ptr<TrackedSession> session);

    std::shared_ptr<InferenceSession> wrapped_;
    std::shared_ptr<UsageStorage> storage_;
    ClientFactory makeDeviceClient_;
    std::chrono::milliseconds flushAfter_;
    std::map<QString, Counter> clients_;
    std::vector<QString> deviceOrder_; // oldest first: eviction is by creation, not by use
    std::optional<QString> cachedDefaultDevice_;
    zindle::Spawned<void> pendingFlush_;
    bool started_ = false;
    std::unique_ptr<LifecycleObserver> lifecycle_;
    std::shared_ptr<zindle::LoopContext> home_ = zindle::LoopContext::current();
};

// A metered session of the default usage settings: no app id, the standard storage, a 24-hour window, 3 s flushes.
std::shared_ptr<InferenceSession> tracked(std::shared_ptr<InferenceSession> session, SDKInfo sdk);
// A metered RuntimeSession of a model file or compiled folder.
std::shared_ptr<InferenceSession> inferenceSession(
    const QString& modelPath, ComputeUnits computeUnits, const std::optional<QString>& functionName, SDKInfo sdk);
std::shared_ptr<InferenceSession> inferenceSession(const StoredModel& model, const QString& relativePath,
    ComputeUnits computeUnits, const std::optional<QString>& functionName, SDKInfo sdk);
// In-memory models are not supported here: always fails with sessionUnavailable.
std::shared_ptr<InferenceSession> inferenceSession(const QByteArray& modelBytes, SDKInfo sdk);

} // namespace kvt
