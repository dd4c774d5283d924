/*
 * Converts usage reports to and from JSON and posts them in the background. The function from
 * makeSend encodes a report on the calling thread, then hands the bytes to one shared worker
 * thread, where the coroutine post sends them. A channel made for each report is closed when its
 * post is over, and in debug mode TelemetryDebug receives that channel to wait on. Nothing is
 * retried, and failures show up only in the debug output.
 */
#include "Usage/Ingest.h"

#include "Usage/TelemetryDebug.h"

#include "PlatformSupport/HTTPClient.h"
#include "JSON/JSONCoding.h"

#include "Support/Async/SerialWorker.h"
#include "Support/Async/Spawn.h"

#include <QJsonArray>

#include <cstdio>

namespace kvt {
namespace {

using zindle::JsonReader;

void print(const QString& lines)
{
    std::fputs(lines.toUtf8().constData(), stdout);
    // Flushed at once so that the lines appear even when stdout is buffered.
    std::fflush(stdout);
}

// Reports are posted from a thread of their own, so that a send returns at once from any thread.
zindle::SerialWorker& senderThread()
{
    // Created at first use and never deleted, so it outlives every static object that may still
    // send during exit.
    static auto* worker = new zindle::SerialWorker(QStringLiteral("kvt-usage"));
    return *worker;
}

// The parameters are taken by value because they must live in the coroutine across the await. The
// response's status is only printed: a report answered with an error status is finished like any
// other.
zindle::Task<void> post(QString endpoint, QByteArray bytes, bool debug, SendInFlight done)
{
    try {
        const HTTPResponse response = co_await httpPOST(endpoint, bytes, QStringLiteral("application/json"));
        if (debug)
            print(QStringLiteral("[usage] response: %1 %2\n").arg(response.status).arg(response.text()));
    } catch (const std::exception& error) {
        if (debug)
            print(QStringLiteral("[usage] send failed: %1\n").arg(QString::fromUtf8(error.what())));
    }
    // Reached after a response as well as after a caught exception; flushAndWait would otherwise
    // keep waiting on this channel.
    done->close();
}

QJsonObject contextJson(const std::map<QString, QString>& context)
{
    QJsonObject object;
    for (const auto& [key, value] : context)
        object.insert(key, value);
    return object;
}

std::map<QString, QString> contextOf(const QJsonObject& object)
{
    std::map<QString, QString> context;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value of another type rejects the whole context: {"a": "x", "b": 1} throws and names
        // "b".
        if (!it->isString())
            throw zindle::JsonFailure(QStringLiteral("The context value \"%1\" is not a text.").arg(it.key()));
        context[it.key()] = it->toString();
    }
    return context;
}

} // namespace

QJsonObject SDKInfo::toJson() const
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("version"), version}};
}

SDKInfo SDKInfo::fromJson(const JsonReader& reader)
{
    return {reader.string(QLatin1StringView("name")), reader.string(QLatin1StringView("version"))};
}

QJsonObject AppInfo::toJson() const
{
    return {{QStringLiteral("id"), id}};
}

AppInfo AppInfo::fromJson(const JsonReader& reader)
{
    return {reader.string(QLatin1StringView("id"))};
}

QJsonObject IngestEvent::toJson() const
{
    QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("deviceId"), deviceId}};
    // Tests presence and not the value, so a count of 0 is written while an absent one leaves no
    // key. In the same way a context that is set but empty becomes an empty object.
    if (callCount)
        object.insert(QStringLiteral("callCount"), *callCount);
    if (timestamp)
        object.insert(QStringLiteral("timestamp"), *timestamp);
    if (context)
        object.insert(QStringLiteral("context"), contextJson(*context));
    return object;
}

IngestEvent IngestEvent::fromJson(const JsonReader& reader)
{
    IngestEvent event{reader.string(QLatin1StringView("name")), reader.string(QLatin1StringView("deviceId"))};
    event.callCount = reader.optionalInteger(QLatin1StringView("callCount"));
    event.timestamp = reader.optionalString(QLatin1StringView("timestamp"));
    if (reader.has(QLatin1StringView("context")))
        event.context = contextOf(reader.object(QLatin1StringView("context")));
    return event;
}

QJsonObject IngestBody::toJson() const
{
    // The array is written even when there are no events, which fits fromJson, where "events" is
    // read without a presence test.
    QJsonArray eventArray;
    for (const IngestEvent& event : events)
        eventArray.append(event.toJson());
    QJsonObject object{{QStringLiteral("platform"), platform}, {QStringLiteral("sdk"), sdk.toJson()},
        {QStringLiteral("sentAt"), sentAt}, {QStringLiteral("events"), eventArray}};
    if (key)
        object.insert(QStringLiteral("key"), *key);
    if (app)
        object.insert(QStringLiteral("app"), app->toJson());
    return object;
}

IngestBody IngestBody::fromJson(const JsonReader& reader)
{
    IngestBody body;
    body.platform = reader.string(QLatin1StringView("platform"));
    body.key = reader.optionalString(QLatin1StringView("key"));
    // The nested records get readers of their own, and only "app" may be missing.
    if (reader.has(QLatin1StringView("app")))
        body.app = AppInfo::fromJson(JsonReader(reader.object(QLatin1StringView("app"))));
    body.sdk = SDKInfo::fromJson(JsonReader(reader.object(QLatin1StringView("sdk"))));
    body.sentAt = reader.string(QLatin1StringView("sentAt"));
    for (const QJsonObject& event : zindle::jsonObjects(reader.array(QLatin1StringView("events"))))
        body.events.push_back(IngestEvent::fromJson(JsonReader(event)));
    return body;
}

QString Usage::buildBody(const IngestBody& body)
{
    return JSONEncoder().encodeToString(body);
}

SendFunction Usage::makeSend(QString endpoint)
{
    // The lambda holds its own copy of the endpoint. The send options go unused, so a beacon
    // report is posted like any other.
    return [endpoint](const IngestBody& body, const SendOptions&) {
        QString json;
        try {
            json = buildBody(body);
        } catch (const std::exception&) {
            // A report that cannot be encoded is dropped without a word, so that the caller never
            // sees the exception.
            return;
        }
        // Comes before the debug output and the tracking, so a report without an endpoint is
        // neither printed nor waited for.
        if (endpoint.isEmpty())
            return;
        const bool debug = telemetryDebugEnabled();
        if (debug) {
            // Only this copy is masked; `json`, encoded above, keeps the real key for the post.
            IngestBody shown = body;
            if (shown.key)
                shown.key = QStringLiteral("****");
            print(QStringLiteral("[usage] POST %1\n[usage] body: %2\n").arg(endpoint, buildBody(shown)));
        }
        auto done = std::make_shared<zindle::Channel<bool>>();
        // The bytes and the channel are captured by value, since the task may run after this
        // function has returned.
        senderThread().post(
            [endpoint, bytes = json.toUtf8(), debug, done] { zindle::spawn(post(endpoint, bytes, debug, done)); });
        if (telemetryDebugEnabled())
            TelemetryDebug::shared().trackSend(done);
    };
}

} // namespace kvt
