/*
 * Turns JSON text into Qt's JSON values and reads typed members from them, refusing what does not
 * fit with a JsonFailure instead of a default value. Text passes through one parsing step, then a
 * check of its outermost kind. The reader's typed accessors go through one type check, and
 * integers, dates and UUIDs then pass a second check on the value itself. The date and UUID
 * conversions work in both directions, so what is written here can be read back here. Nothing is
 * shared between calls but constants and a logging category.
 */
#include "Support/Json/Json.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimeZone>

#include <cmath>

namespace zindle {
namespace {

Q_LOGGING_CATEGORY(answersLog, "zindle.answers")

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr qint64 referenceEpochSeconds = 978'307'200;
constexpr double largestExactInteger = 9007199254740992.0; // 2^53
// As milliseconds this is 1e16, far below the roughly 9.2e18 that a qint64 holds, so the
// conversion in dateFromStored() cannot overflow.
constexpr double latestStoredSeconds = 1e13;

QString typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a Boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        // Undefined is what a lookup of a missing key gives, so the message then reads: "name"
        // should be a string but is nothing.
        break;
    }
    return QStringLiteral("nothing");
}

QJsonDocument parseDocument(QByteArrayView data)
{
    QJsonParseError error;
    // fromJson() takes a QByteArray, so the viewed bytes are copied first.
    const QJsonDocument document = QJsonDocument::fromJson(data.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonFailure(QStringLiteral("Malformed JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    return document;
}

// Turns a JSON number, which arrives as a double, into an integer without rounding: 3.0 gives 3,
// while 3.5 throws. The range check has to come before the cast, because casting a double that
// does not fit in a qint64 is undefined.
qint64 exactInteger(double value, QLatin1StringView key)
{
    // 2^53 itself is refused too: 2^53 + 1 in the text reads as 2^53.
    if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) >= largestExactInteger)
        throw JsonFailure(QStringLiteral("\"%1\" is not a whole number").arg(key));
    return qint64(value);
}

} // namespace

void logUnreadableAnswer(const QString& sentence, const JsonFailure& failure)
{
    // noquote() keeps the two sentences readable, since QDebug otherwise puts strings in quotation
    // marks and escapes them.
    qCWarning(answersLog).noquote() << sentence << failure.sentence();
}

QJsonObject parseJsonObject(QByteArrayView data)
{
    const QJsonDocument document = parseDocument(data);
    if (!document.isObject())
        throw JsonFailure(QStringLiteral("Expected a JSON object"));
    return document.object();
}

QJsonArray parseJsonArray(QByteArrayView data)
{
    const QJsonDocument document = parseDocument(data);
    if (!document.isArray())
        throw JsonFailure(QStringLiteral("Expected a JSON array"));
    return document.array();
}

QJsonValue parseJsonValue(QByteArrayView data)
{
    const QJsonDocument document = parseDocument(data);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// QJsonObject keeps its keys sorted, so the compact form is already stable.
QByteArray writeJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Only the keys of objects inside are sorted; the elements keep the order of the array.
QByteArray writeJson(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

double storedDate(const QDateTime& date)
{
    // The subtraction is done in whole milliseconds and only the result becomes a double.
    // 2001-01-01T00:00:01.500Z is 978307201500 ms since 1970, less 978307200000 leaves 1500,
    // stored as 1.5. Earlier dates come out negative.
    return double(date.toMSecsSinceEpoch() - referenceEpochSeconds * 1000) / 1000.0;
}

QDateTime dateFromStored(double seconds)
{
    // Beyond some hundred thousand years the milliseconds would not fit in an integer; no stored date is there.
    if (!std::isfinite(seconds) || std::fabs(seconds) > latestStoredSeconds)
        throw JsonFailure(QStringLiteral("%1 is not a date").arg(seconds));
    // A fraction such as 0.001 has no exact binary form, so the product may fall just under a
    // whole millisecond; rounding restores it where the cast alone would cut it down by one.
    const double milliseconds = std::round(seconds * 1000.0) + double(referenceEpochSeconds) * 1000.0;
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), QTimeZone::utc());
}

QString storedUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QUuid uuidFromStored(const QString& text)
{
    // fromString() gives the nil UUID for text it cannot read, but the nil UUID written out is well formed too.
    const QUuid id = QUuid::fromString(text);
    const bool isNilText = text == QLatin1String("00000000-0000-0000-0000-000000000000");
    // fromString() also accepts a UUID in braces, which is 38 characters long. The length check
    // leaves only the plain form: 32 digits and 4 hyphens. Lower case is still accepted.
    if (text.size() != 36 || (id.isNull() && !isNilText))
        throw JsonFailure(QStringLiteral("\"%1\" is not a UUID").arg(text));
    return id;
}

QJsonValue JsonReader::required(QLatin1StringView key, QJsonValue::Type type) const
{
    const QJsonValue value = object_.value(key);
    // A missing key yields Undefined, which differs from every type asked for here, so one
    // comparison catches both absent and mistyped members. An explicit null fails too.
    if (value.type() != type) {
        throw JsonFailure(
            QStringLiteral("\"%1\" should be %2 but is %3").arg(key, typeName(type), typeName(value.type())));
    }
    return value;
}

std::optional<QJsonValue> JsonReader::optional(QLatin1StringView key, QJsonValue::Type type) const
{
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Only absence and null count as nothing; a present value goes through the same check as a
    // required one, so a wrong type throws instead of passing for a missing key.
    return required(key, type);
}

QString JsonReader::string(QLatin1StringView key) const
{
    // toString() alone would give an empty string for a value of another type. The check before it
    // is what makes an empty result mean an empty string in the JSON; the other accessors rely on
    // it in the same way.
    return required(key, QJsonValue::String).toString();
}

double JsonReader::number(QLatin1StringView key) const
{
    return required(key, QJsonValue::Double).toDouble();
}

qint64 JsonReader::integer(QLatin1StringView key) const
{
    return exactInteger(number(key), key);
}

bool JsonReader::boolean(QLatin1StringView key) const
{
    return required(key, QJsonValue::Bool).toBool();
}

QJsonObject JsonReader::object(QLatin1StringView key) const
{
    return required(key, QJsonValue::Object).toObject();
}

QJsonArray JsonReader::array(QLatin1StringView key) const
{
    return required(key, QJsonValue::Array).toArray();
}

QDateTime JsonReader::date(QLatin1StringView key) const
{
    return dateFromStored(number(key));
}

QUuid JsonReader::uuid(QLatin1StringView key) const
{
    return uuidFromStored(string(key));
}

std::optional<QString> JsonReader::optionalString(QLatin1StringView key) const
{
    if (auto value = optional(key, QJsonValue::String))
        return value->toString();
    return std::nullopt;
}

std::optional<double> JsonReader::optionalNumber(QLatin1StringView key) const
{
    if (auto value = optional(key, QJsonValue::Double))
        return value->toDouble();
    return std::nullopt;
}

std::optional<qint64> JsonReader::optionalInteger(QLatin1StringView key) const
{
    // The test is for presence, not for the number's value, so a stored 0 is returned as 0. A
    // present number with a fraction throws.
    if (auto value = optionalNumber(key))
        return exactInteger(*value, key);
    return std::nullopt;
}

std::optional<bool> JsonReader::optionalBoolean(QLatin1StringView key) const
{
    if (auto value = optional(key, QJsonValue::Bool))
        return value->toBool();
    return std::nullopt;
}

std::optional<QDateTime> JsonReader::optionalDate(QLatin1StringView key) const
{
    if (auto seconds = optionalNumber(key))
        return dateFromStored(*seconds);
    return std::nullopt;
}

std::optional<QUuid> JsonReader::optionalUuid(QLatin1StringView key) const
{
    if (auto text = optionalString(key))
        return uuidFromStored(*text);
    return std::nullopt;
}

QStringList jsonStrings(const QJsonArray& array)
{
    QStringList strings;
    for (const QJsonValue& value : array) {
        // One element of another type, null included, fails the whole list, so a caller never gets
        // a shortened one. An empty array gives an empty list.
        if (!value.isString())
            throw JsonFailure(QStringLiteral("Expected a list of strings"));
        strings << value.toString();
    }
    return strings;
}

std::vector<QJsonObject> jsonObjects(const QJsonArray& array)
{
    std::vector<QJsonObject> objects;
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            throw JsonFailure(QStringLiteral("Expected a list of objects"));
        objects.push_back(value.toObject());
    }
    return objects;
}

} // namespace zindle
