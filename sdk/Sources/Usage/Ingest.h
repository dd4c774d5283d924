#pragma once
// The usage ingest's wire records and their JSON form (camelCase keys, sorted, absent values left out), and the send
// function that posts one report in the background. A send never makes its caller wait or fail: encoding, posting
// and any failure happen after it returns, and a failed report is lost. With "KVT_HTTP_DEBUG" set (even empty) each
// report is printed with its key masked, and its post is tracked for TelemetryDebug. Any thread.

#include "Support/Json/Json.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kvt {

struct SDKInfo
{
    QString name;
    QString version;
    QJsonObject toJson() const;
    static SDKInfo fromJson(const zindle::JsonReader& reader);
    bool operator==(const SDKInfo&) const = default;
};

struct AppInfo
{
    QString id;
    QJsonObject toJson() const;
    static AppInfo fromJson(const zindle::JsonReader& reader);
    bool operator==(const AppInfo&) const = default;
};

struct IngestEvent
{
    QString name;
    QString deviceId;
    std::optional<qint64> callCount;
    std::optional<QString> timestamp;
    std::optional<std::map<QString, QString>> context;
    QJsonObject toJson() const;
    static IngestEvent fromJson(const zindle::JsonReader& reader);
    bool operator==(const IngestEvent&) const = default;
};

struct IngestBody
{
    QString platform;
    std::optional<QString> key;
    std::optional<AppInfo> app;
    SDKInfo sdk;
    QString sentAt;
    std::vector<IngestEvent> events;
    QJsonObject toJson() const;
    static IngestBody fromJson(const zindle::JsonReader& reader);
    bool operator==(const IngestBody&) const = default;
};

struct SendOptions
{
    bool beacon = false; // a report made while the host leaves the foreground
};

using SendFunction = std::function<void(const IngestBody&, const SendOptions&)>;

namespace Usage {

inline const QString defaultPlatform = QStringLiteral("server");
inline const QString defaultSDKName = QStringLiteral("kelvatra-core");
inline const QString defaultSDKVersion = QStringLiteral("0.1.0");
// The ingest address when "KVT_INGEST_ENDPOINT" names none. This build has no ingest service of its own, so it is
// empty, and a send to it is dropped.
inline const QString defaultIngestEndpoint;

QString buildBody(const IngestBody& body);
SendFunction makeSend(QString endpoint);

} // namespace Usage
} // namespace kvt
