#pragma once
// JSON as stored and sent. Reading is strict: a missing or mistyped key throws JsonFailure, a Boolean is no number
// and a number is no Boolean, and an optional key may be absent but not of the wrong type. Writing is stable: keys in
// sorted order, compact, numbers without a locale. Stored dates are fractional seconds since 2001-01-01 UTC; UUIDs
// are upper case without braces; absent values are left out. Any thread.

#include "Support/Async/Failure.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

#include <optional>

namespace zindle {

class JsonFailure : public Failure
{
public:
    using Failure::Failure;
};

// What a service sent that is not the JSON it should be. Its sentence is about the service; the parser's detail,
// which means nothing to a user, went to the log.
class UnreadableAnswer : public Failure
{
public:
    using Failure::Failure;
};

void logUnreadableAnswer(const QString& sentence, const JsonFailure& failure);

// Runs `read` over a service's answer and turns its JsonFailure into UnreadableAnswer with `sentence`, logging what
// the parser said.
template <typename Read>
auto readServiceAnswer(const QString& sentence, Read&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const JsonFailure& failure) {
        logUnreadableAnswer(sentence, failure);
        throw UnreadableAnswer(sentence);
    }
}

// The object or array that `data` holds; throws JsonFailure for anything else or for malformed text.
QJsonObject parseJsonObject(QByteArrayView data);
QJsonArray parseJsonArray(QByteArrayView data);
// Any JSON value, for messages whose callers tell the kinds apart themselves; throws JsonFailure for malformed text.
QJsonValue parseJsonValue(QByteArrayView data);

// Compact text with sorted keys.
QByteArray writeJson(const QJsonObject& object);
QByteArray writeJson(const QJsonArray& array);

// Seconds since 2001-01-01 00:00:00 UTC, and back.
double storedDate(const QDateTime& date);
QDateTime dateFromStored(double seconds);

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", and back; anything else throws JsonFailure.
QString storedUuid(const QUuid& id);
QUuid uuidFromStored(const QString& text);

// Typed access to one object's members, each failing with the key's name.
class JsonReader
{
public:
    explicit JsonReader(QJsonObject object) : object_(std::move(object)) {}

    bool has(QLatin1StringView key) const { return object_.contains(key); }
    const QJsonObject& object() const { return object_; }

    QString string(QLatin1StringView key) const;
    double number(QLatin1StringView key) const;
    qint64 integer(QLatin1StringView key) const; // a number without a fraction, closer to zero than ±2^53
    bool boolean(QLatin1StringView key) const;
    QJsonObject object(QLatin1StringView key) const;
    QJsonArray array(QLatin1StringView key) const;
    QDateTime date(QLatin1StringView key) const;
    QUuid uuid(QLatin1StringView key) const;

    // Nothing when the key is absent or null; a present value of another type still throws.
    std::optional<QString> optionalString(QLatin1StringView key) const;
    std::optional<double> optionalNumber(QLatin1StringView key) const;
    std::optional<qint64> optionalInteger(QLatin1StringView key) const;
    std::optional<bool> optionalBoolean(QLatin1StringView key) const;
    std::optional<QDateTime> optionalDate(QLatin1StringView key) const;
    std::optional<QUuid> optionalUuid(QLatin1StringView key) const;

private:
    QJsonValue required(QLatin1StringView key, QJsonValue::Type type) const;
    std::optional<QJsonValue> optional(QLatin1StringView key, QJsonValue::Type type) const;

    QJsonObject object_;
};

// The elements of an array, each required to be of one type.
QStringList jsonStrings(const QJsonArray& array);
std::vector<QJsonObject> jsonObjects(const QJsonArray& array);

} // namespace zindle
