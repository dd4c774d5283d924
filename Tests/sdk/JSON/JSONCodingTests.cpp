/*
 * Takes a small struct through the encoder and the decoder: encoding gives compact text with
 * sorted keys and escaped slashes, and decoding takes text or UTF-8 bytes and throws on a wrong
 * key or broken JSON.
 */
#include "JSON/JSONCoding.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

struct Record
{
    // Declared and inserted b first, so that the a-then-b order in the expected text can't come
    // from the order here.
    QString b;
    QString a;
    QJsonObject toJson() const { return {{QStringLiteral("b"), b}, {QStringLiteral("a"), a}}; }
    static Record fromJson(const zindle::JsonReader& reader)
    {
        return {reader.string(QLatin1StringView("b")), reader.string(QLatin1StringView("a"))};
    }
    bool operator==(const Record&) const = default;
};

TEST(JSONCoding, WritesCompactSortedTextWithEscapedSlashes)
{
    EXPECT_EQ(JSONEncoder().encode(Record{QStringLiteral("x/y"), QStringLiteral("1")}),
        QByteArray(R"({"a":"1","b":"x\/y"})"));
    EXPECT_EQ(JSONEncoder().encodeToString(Record{QStringLiteral("2"), QStringLiteral("1")}),
        QStringLiteral(R"({"a":"1","b":"2"})"));
}

TEST(JSONCoding, ReadsTextAndBytesAlikeAndStrictly)
{
    const QString text = QStringLiteral(R"({"a":"1","b":"x\/y"})");
    EXPECT_EQ(JSONDecoder().decode<Record>(text), (Record{QStringLiteral("x/y"), QStringLiteral("1")}));
    EXPECT_EQ(JSONDecoder().decode<Record>(QByteArrayView(text.toUtf8())), JSONDecoder().decode<Record>(text));
    // Keys match by case: "A" does not stand in for "a", so the record fails.
    EXPECT_THROW(JSONDecoder().decode<Record>(QStringLiteral(R"({"A":"1","b":"2"})")), zindle::JsonFailure);
    EXPECT_THROW(JSONDecoder().decode<Record>(QStringLiteral("{")), zindle::JsonFailure);
}

} // namespace
} // namespace kvt
