/*
 * Moves events from capture() through a bounded queue to the ingest. start() spawns setUp(), which
 * fetches the token; until there is one, capture() drops events rather than holding them. A full
 * batch is uploaded at once and a smaller one when the timer fires, with one upload in flight at a
 * time. A batch that upload() could not deliver for a passing reason returns to the front of the
 * queue, and its end starts or schedules the next round.
 */
#include "Account/ProductAnalytics.h"

#include "Account/CustomerAPI.h"

#include "Storage/SettingsFile.h"
#include "Support/Json/Json.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

Q_LOGGING_CATEGORY(analyticsLog, "zindle.analytics")

constexpr auto enabledKey = "analytics.enabled.v1"_L1;
constexpr auto anonymousIdKey = "analytics.anonymousID.v1"_L1;
constexpr Clock::Duration uploadLimit = std::chrono::seconds(30);

bool isAllowed(const QString& event)
{
    static const QStringList allowed{
        u"dictation_started"_s, u"dictation_completed"_s, u"dictation_failed"_s, u"local_fallback"_s};
    return allowed.contains(event);
}

QJsonObject propertiesOf(const AnalyticsDetails& details)
{
    QJsonObject properties{{u"$geoip_disable"_s, true}, {u"$process_person_profile"_s, false}};
    if (details.route && (*details.route == "local"_L1 || *details.route == "api"_L1))
        properties.insert(u"route"_s, *details.route);
    const auto milliseconds = [&](const QString& key, std::optional<qint64> value) {
        // An absent timing is left out rather than sent as 0; a present one is clamped, so -5
        // becomes 0 and 700000 becomes 600000.
        if (value)
            properties.insert(key, double(std::clamp<qint64>(*value, 0, 600'000)));
    };
    milliseconds(u"release_to_output_ms"_s, details.durationMS);
    milliseconds(u"speech_ms"_s, details.speechMS);
    milliseconds(u"cleanup_ms"_s, details.cleanupMS);
    if (details.delivered)
        properties.insert(u"delivered"_s, *details.delivered);
    return properties;
}

} // namespace

ProductAnalytics::ProductAnalytics(CustomerAPI& api, SettingsFile& settings, QUrl ingest)
    : api_(api), settings_(settings), ingest_(std::move(ingest))
{}

ProductAnalytics::~ProductAnalytics()
{
    // The timer's callback holds a bare pointer to this object, and both tasks use its members, so
    // all three are stopped before the members go.
    if (uploadTimer_)
        Clock::current().cancel(uploadTimer_);
    setUp_.cancel();
    upload_.cancel();
}

bool ProductAnalytics::enabled() const
{
    return settings_.boolean(enabledKey).value_or(false);
}

void ProductAnalytics::start()
{
    if (!enabled())
        return;
    // Cleared before the early return, so that a client whose token is already there resumes after
    // optOut() without another request.
    optedOut_ = false;
    if (configured() || starting())
        return;
    setUp_ = spawn(setUp());
}

Task<void> ProductAnalytics::setUp()
{
    if (ingest_.isEmpty()) {
        qCInfo(analyticsLog) << "No analytics address is set; nothing is sent";
        co_return;
    }
    if (!api_.hasBackend()) {
        qCInfo(analyticsLog) << "No backend address is set to give an analytics token; nothing is sent";
        co_return;
    }
    try {
        const JsonReader config(parseJsonObject(co_await api_.request(BackendPath::config)));
        token_ = config.optionalString("analytics_token"_L1).value_or(QString());
    } catch (const Failure& failure) {
        // The token stays empty, so a later start() runs the set-up again.
        qCInfo(analyticsLog) << "Analytics stay off for now:" << failure.sentence();
        co_return;
    }
    if (!configured())
        qCInfo(analyticsLog) << "The backend gives no analytics token; nothing is sent";
}

void ProductAnalytics::capture(const QString& event, AnalyticsDetails details)
{
    if (!enabled() || !configured() || optedOut_ || !isAllowed(event))
        return;
    queue_.push_back(QJsonObject{
        {u"event"_s, event},
        {u"distinct_id"_s, anonymousId()},
        {u"timestamp"_s, Clock::current().currentDateTime().toUTC().toString(Qt::ISODateWithMs)},
        {u"properties"_s, propertiesOf(details)},
    });
    if (qsizetype(queue_.size()) > queueLimit)
        queue_.pop_front();
    if (qsizetype(queue_.size()) >= batchSize)
        uploadNow();
    else
        scheduleUpload();
}

void ProductAnalytics::optOut()
{
    optedOut_ = true;
    // A timer still pending finds an empty queue and does nothing; a batch in flight is not put
    // back, because upload() reads the flag when it ends.
    queue_.clear();
}

void ProductAnalytics::reset()
{
    // anonymousId() takes an empty value for none and makes a new id. Events already queued keep
    // the old one, since capture() writes it into each.
    settings_.setString(anonymousIdKey, QString());
}

QString ProductAnalytics::anonymousId()
{
    QString id = settings_.string(anonymousIdKey).value_or(QString());
    if (id.isEmpty()) {
        id = storedUuid(QUuid::createUuid());
        settings_.setString(anonymousIdKey, id);
    }
    return id;
}

void ProductAnalytics::scheduleUpload()
{
    if (uploadTimer_)
        return;
    uploadTimer_ = Clock::current().schedule(uploadInterval, [this] {
        // Zeroed first, or scheduleUpload() would take the spent timer for a pending one and set
        // no other.
        uploadTimer_ = 0;
        uploadNow();
    });
}

void ProductAnalytics::uploadNow()
{
    if (queue_.empty() || uploading_)
        return;
    uploading_ = true;
    const qsizetype count = std::min<qsizetype>(batchSize, qsizetype(queue_.size()));
    std::vector<QJsonObject> batch(queue_.begin(), queue_.begin() + count);
    queue_.erase(queue_.begin(), queue_.begin() + count);
    upload_ = spawn(upload(std::move(batch)));
}

Task<void> ProductAnalytics::upload(std::vector<QJsonObject> batch)
{
    QJsonArray events;
    for (const QJsonObject& event : batch)
        events.append(event);
    HttpRequest request{.url = ingest_, .method = "POST", .timeout = uploadLimit};
    request.url.setPath(u"/batch"_s);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = writeJson(QJsonObject{{u"api_key"_s, token_}, {u"batch"_s, events}});
    // Events the ingest refused are dropped; those it could not take now wait for the next upload.
    bool retry = true;
    try {
        const int status = (co_await http_.send(std::move(request))).status;
        // 429 and 5xx keep the batch; any other status, such as 200 or 400, lets it go. A
        // NetworkFailure leaves retry true.
        retry = status == 429 || status >= 500;
        if (status < 200 || status >= 300)
            qCInfo(analyticsLog) << "The analytics ingest answered HTTP" << status;
    } catch (const NetworkFailure& failure) {
        qCInfo(analyticsLog) << "Analytics wait for the next upload:" << failure.sentence();
    }
    if (retry && !optedOut_) {
        // Put back ahead of newer events, keeping the newest within the limit.
        queue_.insert(queue_.begin(), batch.begin(), batch.end());
        // Ten events put back before 95 waiting make 105, so the five oldest, all from the batch,
        // are dropped.
        while (qsizetype(queue_.size()) > queueLimit)
            queue_.pop_front();
    }
    uploading_ = false;
    // After a delivered or refused batch a full one follows at once; after a retryable failure the
    // queue waits for the timer, or for a capture() that finds a full batch.
    if (!retry && qsizetype(queue_.size()) >= batchSize)
        uploadNow();
    else if (!queue_.empty())
        scheduleUpload();
}

} // namespace zindle
