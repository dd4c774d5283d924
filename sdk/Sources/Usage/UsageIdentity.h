#pragma once
// Who is metering and when: the identity the host supplies through its environment ("KVT_APP_ID", "KVT_API_KEY",
// "KVT_INGEST_ENDPOINT", each read afresh, an empty value counting as none), the default app identifier, the wall
// clock in milliseconds, ISO-8601 texts of times and random UUIDs. Any thread.

#include <QString>

#include <optional>

namespace kvt::UsageIdentity {

std::optional<QString> hostProvidedAppId();
std::optional<QString> hostProvidedApiKey();
std::optional<QString> hostProvidedIngestEndpoint();
// No variable supplies the device identifier.
std::optional<QString> hostProvidedDeviceId();
// The application's identifier when it has one, else the process name.
QString defaultAppIdentifier();

qint64 systemNowMs();
// "1970-01-01T00:00:00.000Z" for 0; negative times count back (-1 is 23:59:59.999 the day before).
QString iso8601(qint64 millisecondsSince1970);
// A random version-4 UUID in lower-case 8-4-4-4-12 form.
QString generateUUID();

} // namespace kvt::UsageIdentity
