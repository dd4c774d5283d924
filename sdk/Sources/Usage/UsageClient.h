#pragma once
// UsageClient: meters one device in one scope. It counts the calls its owner records, carries unreported counts
// across processes in the saved UsageState, queues a "load" event when the device has been idle for a whole window,
// and hands each report to its send function, spaced by the emit interval unless the report is a beacon. It runs no
// timer of its own, never fails, and is not synchronised: one owner calls it from one context at a time (the tracked
// session, on its own thread). Counts and times saturate at the 64-bit limits of an edited store.

#include "Usage/Ingest.h"
#include "Usage/UsageStorage.h"

#include <functional>
#include <memory>
#include <optional>

namespace kvt {

struct ClientDeps
{
    QString deviceId;
    std::optional<QString> key;
    std::optional<QString> appId;
    SDKInfo sdk;
    QString platform = Usage::defaultPlatform;
    // When set, supplies the count to report, and the saved carry count is left alone.
    std::function<qint64()> callCount;
    // The context of events made without one.
    std::function<std::optional<std::map<QString, QString>>()> context;
    qint64 windowMs = 0;
    qint64 emitIntervalMs = 0;
    std::function<qint64()> now;
    std::function<UsageState()> loadState;
    std::function<void(const UsageState&)> saveState;
    SendFunction send;
};

class UsageClient
{
public:
    explicit UsageClient(ClientDeps deps) : deps_(std::move(deps)) {}

    void recordCall(qint64 count);
    // Queues a "load" event when the window since the last activity has passed.
    void start();
    void flush(const SendOptions& options);
    // Marks the device active now and flushes as a beacon.
    void suspend();
    // Marks the device active now, queues a "load" event and sends it at once.
    void load(std::optional<std::map<QString, QString>> context = std::nullopt);

    qint64 sessionCalls() const { return sessionCalls_; }
    const ClientDeps& deps() const { return deps_; }

private:
    void queue(std::optional<std::map<QString, QString>> context);
    void carry(const UsageState& saved);
    void sendEvent(IngestEvent event, qint64 count, const SendOptions& options);
    IngestBody makeBody(std::vector<IngestEvent> events) const;

    ClientDeps deps_;
    qint64 sessionCalls_ = 0;
    std::optional<IngestEvent> pending_;
    bool emitted_ = false;
    qint64 lastEmitAt_ = 0;
};

namespace Usage {

inline constexpr qint64 dayMs = 86'400'000;
inline constexpr qint64 hourMs = 3'600'000;
inline constexpr qint64 webSessionMs = 1'800'000;

struct ClientOptions
{
    std::optional<QString> appId;
    std::optional<QString> key;
    SDKInfo sdk;
    std::optional<QString> deviceId;
    QString platform = defaultPlatform;
    qint64 windowMs = dayMs;
    std::optional<qint64> emitIntervalMs;
    std::function<qint64()> callCount;
    std::function<std::optional<std::map<QString, QString>>()> context;
    std::shared_ptr<UsageStorage> storage;
};

// A client from the host's identity, the environment and a store. An API key scopes the saved state by its
// SHA-256, so the key itself is never written to the store.
std::unique_ptr<UsageClient> makeClient(ClientOptions options);

} // namespace Usage
} // namespace kvt
