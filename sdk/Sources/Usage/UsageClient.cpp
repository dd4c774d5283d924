/*
 * Counts calls and decides when they are reported. start and load queue a "load" event, recordCall
 * adds to the session's count, and flush sends the queued event or, once one has been queued,
 * further events spaced by the emit interval. Calls that cannot be reported yet move into the
 * saved state's carryCallCount and join a later report. makeClient wires the storage, clock and
 * sender into ClientDeps. The members take no lock, so calls on one client must not overlap.
 */
#include "Usage/UsageClient.h"

#include "Usage/UsageIdentity.h"

#include <QCryptographicHash>

#include <limits>

namespace kvt {
namespace {

constexpr qint64 largest = std::numeric_limits<qint64>::max();
constexpr qint64 smallest = std::numeric_limits<qint64>::min();

// A saved state can be edited outside the program, so its numbers may sit at the 64-bit limits.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 result = 0;
    // On overflow the sign of `b` tells the direction: adding 1 to the largest value stays there,
    // adding -1 to the smallest stays there too.
    if (__builtin_add_overflow(a, b, &result))
        return b > 0 ? largest : smallest;
    return result;
}

qint64 saturatingSubtract(qint64 a, qint64 b)
{
    qint64 result = 0;
    // Subtracting a negative number can only overflow upwards, so 0 minus the smallest value gives
    // the largest.
    if (__builtin_sub_overflow(a, b, &result))
        return b < 0 ? largest : smallest;
    return result;
}

} // namespace

void UsageClient::recordCall(qint64 count)
{
    // Zero and negative counts are ignored, so the session count never falls here.
    if (count >= 1)
        sessionCalls_ = saturatingAdd(sessionCalls_, count);
}

void UsageClient::start()
{
    const UsageState saved = deps_.loadState();
    // With a window of 1000 ms and a last activity at 5000, a start at 5999 queues nothing and one
    // at 6000 does. The saved time is left alone in the first case, so repeated starts do not
    // prolong the window.
    if (saturatingSubtract(deps_.now(), saved.lastActiveAt) < deps_.windowMs)
        return;
    deps_.saveState({deps_.now(), saved.carryCallCount});
    queue(std::nullopt);
}

void UsageClient::queue(std::optional<std::map<QString, QString>> context)
{
    // A context passed in wins over the supplier, even when it is an empty map.
    if (!context && deps_.context)
        context = deps_.context();
    // Replaces an event still waiting, so two loads without a flush between them give one report.
    pending_ = IngestEvent{QStringLiteral("load"), deps_.deviceId, std::nullopt, std::nullopt, std::move(context)};
    emitted_ = true;
}

// Keeps this session's calls in the saved state for a later report.
void UsageClient::carry(const UsageState& saved)
{
    // With an outside call counter the session's calls are not saved, as the reports then take
    // their count from that counter.
    if (sessionCalls_ < 1 || deps_.callCount)
        return;
    deps_.saveState({saved.lastActiveAt, saturatingAdd(saved.carryCallCount, sessionCalls_)});
    // Cleared because the calls now sit in the saved state: 3 carried and 2 new are saved as 5,
    // and a later flush must not add the 2 again.
    sessionCalls_ = 0;
}

void UsageClient::flush(const SendOptions& options)
{
    const UsageState saved = deps_.loadState();
    // A queued event goes out whatever the emit interval and even with no calls to report.
    if (pending_) {
        IngestEvent event = *std::exchange(pending_, std::nullopt);
        qint64 count = 0;
        if (deps_.callCount) {
            count = deps_.callCount();
        } else {
            count = saturatingAdd(saved.carryCallCount, sessionCalls_);
            // The carried calls are part of `count` now and must not be reported twice; the time
            // of last activity is kept.
            deps_.saveState({saved.lastActiveAt, 0});
        }
        sendEvent(std::move(event), count, options);
        return;
    }
    // Nothing has been queued since this client was made, for example because start fell inside
    // the window, so the calls are only kept.
    if (!emitted_) {
        carry(saved);
        return;
    }
    if (sessionCalls_ < 1 && saved.carryCallCount < 1)
        return;
    // An interval below 1 turns the spacing off, and a beacon passes it.
    if (!options.beacon && deps_.emitIntervalMs >= 1 &&
        saturatingSubtract(deps_.now(), lastEmitAt_) < deps_.emitIntervalMs) {
        carry(saved);
        return;
    }
    const qint64 count = deps_.callCount ? deps_.callCount() : saturatingAdd(saved.carryCallCount, sessionCalls_);
    IngestEvent event{QStringLiteral("load"), deps_.deviceId, std::nullopt, std::nullopt,
        deps_.context ? deps_.context() : std::nullopt};
    if (!deps_.callCount && saved.carryCallCount != 0)
        deps_.saveState({saved.lastActiveAt, 0});
    sendEvent(std::move(event), count, options);
}

void UsageClient::sendEvent(IngestEvent event, qint64 count, const SendOptions& options)
{
    // A count below 1 leaves callCount absent, so the event tells of a load without calls.
    if (count >= 1)
        event.callCount = count;
    sessionCalls_ = 0;
    lastEmitAt_ = deps_.now();
    deps_.send(makeBody({std::move(event)}), options);
}

void UsageClient::suspend()
{
    const UsageState saved = deps_.loadState();
    // Saved before the flush, which reads the state again and writes this new time back when it
    // clears the carried calls.
    deps_.saveState({deps_.now(), saved.carryCallCount});
    flush({.beacon = true});
}

void UsageClient::load(std::optional<std::map<QString, QString>> context)
{
    const UsageState saved = deps_.loadState();
    deps_.saveState({deps_.now(), saved.carryCallCount});
    queue(std::move(context));
    flush({.beacon = false});
}

IngestBody UsageClient::makeBody(std::vector<IngestEvent> events) const
{
    IngestBody body;
    body.platform = deps_.platform;
    body.key = deps_.key;
    if (deps_.appId)
        body.app = AppInfo{*deps_.appId};
    body.sdk = deps_.sdk;
    body.sentAt = UsageIdentity::iso8601(deps_.now());
    body.events = std::move(events);
    return body;
}

std::unique_ptr<UsageClient> Usage::makeClient(ClientOptions options)
{
    const QString appId = options.appId
        ? *options.appId
        : UsageIdentity::hostProvidedAppId().value_or(UsageIdentity::defaultAppIdentifier());
    const std::optional<QString> key = options.key ? options.key : UsageIdentity::hostProvidedApiKey();
    // The key is a secret: its digest names the saved state, and only the report's body carries the key itself.
    const QString scope =
        key ? QString::fromLatin1(QCryptographicHash::hash(key->toUtf8(), QCryptographicHash::Sha256).toHex()) : appId;
    const std::shared_ptr<UsageStorage> storage = options.storage ? options.storage : defaultStorage();
    const QString deviceId = options.deviceId ? *options.deviceId : storage->persistentDeviceId();
    // Unless set by the caller, the spacing is an hour on the default platform and none elsewhere.
    const qint64 emitInterval = options.emitIntervalMs.value_or(options.platform == defaultPlatform ? hourMs : 0);
    const QString endpoint = UsageIdentity::hostProvidedIngestEndpoint().value_or(defaultIngestEndpoint);

    ClientDeps deps;
    deps.deviceId = deviceId;
    deps.key = key;
    deps.appId = appId;
    deps.sdk = options.sdk;
    deps.platform = options.platform;
    deps.callCount = options.callCount;
    deps.context = options.context;
    deps.windowMs = options.windowMs;
    deps.emitIntervalMs = emitInterval;
    deps.now = UsageIdentity::systemNowMs;
    // Both lambdas share ownership of the storage, which keeps it alive as long as the client's
    // dependencies. State is kept per scope and device.
    deps.loadState = [storage, scope, deviceId] { return storage->loadState(scope, deviceId); };
    deps.saveState = [storage, scope, deviceId](
                         const UsageState& state) { storage->saveState(scope, deviceId, state); };
    deps.send = makeSend(endpoint);
    return std::make_unique<UsageClient>(std::move(deps));
}

} // namespace kvt
