#pragma once
// The SDK's one JSON form, on Support/Json: compact, the keys of every object sorted, and every "/" in a string
// written as "\/". A record takes part by offering `QJsonObject toJson() const` and
// `static T fromJson(const zindle::JsonReader&)`; reading is strict (a missing, mistyped or differently cased key
// fails with zindle::JsonFailure). Stateless, any thread.

#include "Support/Json/Json.h"

#include <QByteArray>
#include <QString>

#include <concepts>

namespace kvt {

template <class T>
concept JSONEncodable = requires(const T& value) {
    { value.toJson() } -> std::convertible_to<QJsonObject>;
};

template <class T>
concept JSONDecodable = requires(const zindle::JsonReader& reader) {
    { T::fromJson(reader) } -> std::convertible_to<T>;
};

// The SDK's form of an object's text: "/" escaped, which the compact writer leaves as it is.
QByteArray sdkJsonText(const QJsonObject& object);

class JSONEncoder
{
public:
    template <JSONEncodable T>
    QByteArray encode(const T& value) const
    {
        return sdkJsonText(value.toJson());
    }
    template <JSONEncodable T>
    QString encodeToString(const T& value) const
    {
        return QString::fromUtf8(encode(value));
    }
};

class JSONDecoder
{
public:
    template <JSONDecodable T>
    T decode(QByteArrayView bytes) const
    {
        return T::fromJson(zindle::JsonReader(zindle::parseJsonObject(bytes)));
    }
    template <JSONDecodable T>
    T decode(const QString& text) const
    {
        return decode<T>(QByteArrayView(text.toUtf8()));
    }
};

} // namespace kvt
