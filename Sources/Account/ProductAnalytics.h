#pragma once
// Opt-in product analytics: a few named events about how dictation went (its route, timings and whether the text
// arrived), never any dictated text, sent to the analytics ingest in small batches under an anonymous id. Nothing
// happens unless the setting "analytics.enabled.v1" is true; the client is set up once, with the ingest token from
// the backend's configuration and the "endpoint.analytics" address, and without either it stays unconfigured and
// sends nothing. Capturing never fails toward the caller. Main thread.

#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"
#include "Support/Net/Http.h"

#include <QJsonArray>
#include <QJsonObject>

#include <deque>

namespace zindle {

class CustomerAPI;
class SettingsFile;

// What an event may tell besides its name. Timings are milliseconds, clamped to 0...600000 when sent.
struct AnalyticsDetails
{
    std::optional<QString> route; // "local" or "api"; any other value is left out
    std::optional<qint64> durationMS; // from the shortcut's release to the text's arrival
    std::optional<qint64> speechMS;
    std::optional<qint64> cleanupMS;
    std::optional<bool> delivered;
    // Onboarding tells its step and whether the user practised; no event of the allow-list carries them, so
    // nothing of them is sent.
    std::optional<QString> step;
    std::optional<bool> practiced;
};

class ProductAnalytics
{
public:
    static constexpr qsizetype queueLimit = 100;
    static constexpr qsizetype batchSize = 10;
    static constexpr Clock::Duration uploadInterval = std::chrono::seconds(30);

    ProductAnalytics(CustomerAPI& api, SettingsFile& settings, QUrl ingest);
    ~ProductAnalytics();
    ProductAnalytics(const ProductAnalytics&) = delete;
    ProductAnalytics& operator=(const ProductAnalytics&) = delete;

    // Sets the client up, once, when the user opted in; a client already set up is opted in again.
    void start();
    bool configured() const { return !token_.isEmpty(); }
    bool starting() const { return setUp_ && !setUp_.isDone(); }
    bool uploading() const { return uploading_; }

    // Queues an allowed event when the user opted in and the client is set up; drops anything else.
    void capture(const QString& event, AnalyticsDetails details = {});
    // Stops sending and drops what is queued, until start() is called again.
    void optOut();
    // Forgets the anonymous id; the next event goes out under a new one.
    void reset();

    qsizetype queued() const { return qsizetype(queue_.size()); }

private:
    bool enabled() const;
    Task<void> setUp();
    QString anonymousId();
    void scheduleUpload();
    void uploadNow();
    Task<void> upload(std::vector<QJsonObject> batch);

    CustomerAPI& api_;
    SettingsFile& settings_;
    QUrl ingest_;
    HttpClient http_;
    QString token_;
    bool optedOut_ = false;
    bool uploading_ = false;
    Spawned<void> setUp_;
    Spawned<void> upload_;
    std::deque<QJsonObject> queue_;
    Clock::TimerId uploadTimer_ = 0;
};

} // namespace zindle
