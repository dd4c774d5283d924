/*
 * Checks that stored JSON is read strictly and written in one fixed form. Most tests read a shared
 * record through a JsonReader, in which several values look like another type, so that any silent
 * conversion shows up as a missing JsonFailure. The free functions for dates, UUIDs and whole
 * texts are then tried in both directions, since what is written has to read back as the same
 * value.
 */
#include "Support/Json/Json.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zindle;

namespace {

// "flag" and "truth" resemble Booleans without being any, and "big" is 2^53 + 1, the first whole
// number that a double cannot hold.
const QByteArray record = R"({
    "name": "Daily notes", "count": 3, "ratio": 0.5, "enabled": true, "flag": 1, "truth": "true",
    "nothing": null, "tags": ["a", "b"], "mixed": ["a", 1], "nested": {"x": 1}, "big": 9007199254740993,
    "fraction": 2.5, "created": 0, "later": 795173400.25, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
    "lowerId": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "bracedId": "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"
})";

class Json : public ::testing::Test
{
protected:
    JsonReader reader{parseJsonObject(record)};
};

TEST_F(Json, ReadsEachTypeOnlyAsItself)
{
    EXPECT_EQ(reader.string(QLatin1StringView("name")), QStringLiteral("Daily notes"));
    EXPECT_EQ(reader.integer(QLatin1StringView("count")), 3);
    EXPECT_EQ(reader.number(QLatin1StringView("ratio")), 0.5);
    EXPECT_TRUE(reader.boolean(QLatin1StringView("enabled")));
    EXPECT_EQ(
        jsonStrings(reader.array(QLatin1StringView("tags"))), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A nested object comes back as plain JSON and needs a reader of its own.
    EXPECT_EQ(JsonReader(reader.object(QLatin1StringView("nested"))).integer(QLatin1StringView("x")), 1);

    // Each read is wrapped in a function so that it runs inside the check, and one that does not
    // throw is named without stopping the rest. The optional reads are here as well: a key that is
    // present with the wrong type is a failure and not an absence.
    const struct
    {
        const char* what;
        std::function<void()> read;
    } mistyped[] = {
        {"a number as a Boolean", [&] { reader.boolean(QLatin1StringView("flag")); }},
        {"a string as a Boolean", [&] { reader.boolean(QLatin1StringView("truth")); }},
        {"a Boolean as a number", [&] { reader.number(QLatin1StringView("enabled")); }},
        {"a number as a string", [&] { reader.string(QLatin1StringView("count")); }},
        {"null as a string", [&] { reader.string(QLatin1StringView("nothing")); }},
        {"a missing key", [&] { reader.string(QLatin1StringView("absent")); }},
        {"a fraction as an integer", [&] { reader.integer(QLatin1StringView("fraction")); }},
        {"an integer beyond 2^53", [&] { reader.integer(QLatin1StringView("big")); }},
        {"an array as an object", [&] { reader.object(QLatin1StringView("tags")); }},
        {"a list of mixed elements", [&] { jsonStrings(reader.array(QLatin1StringView("mixed"))); }},
        {"an optional of the wrong type", [&] { reader.optionalBoolean(QLatin1StringView("flag")); }},
        {"an optional integer with a fraction", [&] { reader.optionalInteger(QLatin1StringView("fraction")); }},
        {"an optional string that is a number", [&] { reader.optionalString(QLatin1StringView("count")); }},
        {"a braced UUID", [&] { reader.uuid(QLatin1StringView("bracedId")); }},
    };
    for (const auto& c : mistyped)
        EXPECT_THROW(c.read(), JsonFailure) << c.what;
}

TEST_F(Json, OptionalKeysMayBeAbsentOrNull)
{
    // Absent and null give the same empty answer here, while the plain reads above reject both.
    EXPECT_EQ(reader.optionalString(QLatin1StringView("absent")), std::nullopt);
    EXPECT_EQ(reader.optionalString(QLatin1StringView("nothing")), std::nullopt);
    EXPECT_EQ(reader.optionalBoolean(QLatin1StringView("enabled")), true);
    EXPECT_EQ(reader.optionalInteger(QLatin1StringView("count")), 3);
    EXPECT_EQ(reader.optionalDate(QLatin1StringView("absent")), std::nullopt);
    EXPECT_EQ(reader.optionalUuid(QLatin1StringView("nothing")), std::nullopt);
}

TEST_F(Json, FailuresNameTheKey)
{
    try {
        reader.boolean(QLatin1StringView("flag"));
        // Reached only if nothing was thrown; without it the test would pass with no sentence
        // checked.
        FAIL();
    } catch (const JsonFailure& failure) {
        EXPECT_EQ(failure.sentence(), QStringLiteral("\"flag\" should be a Boolean but is a number"));
    }
}

TEST_F(Json, DatesCountSecondsSince2001)
{
    EXPECT_EQ(reader.date(QLatin1StringView("created")), QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // The fraction counts as well: 795173400 s lead to 09:30:00 on 14 March 2026, and .25 s become
    // 250 ms.
    EXPECT_EQ(
        reader.date(QLatin1StringView("later")), QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0, 250), QTimeZone::utc()));
    // Lies 875 ms before the start of 2001, so its stored value is negative. 0.875 is exact in
    // binary, which is why it can be compared for equality.
    const QDateTime moment(QDate(2000, 12, 31), QTime(23, 59, 59, 125), QTimeZone::utc());
    EXPECT_EQ(storedDate(moment), -0.875);
    EXPECT_EQ(dateFromStored(storedDate(moment)), moment);
    // 978,307,200 is the Unix time of the start of 2001, the distance between the two ways of
    // counting.
    EXPECT_EQ(storedDate(QDateTime::fromSecsSinceEpoch(978'307'200, QTimeZone::utc())), 0.0);
    // None of these fits a 64-bit count of milliseconds. Converting such a double to an integer is
    // undefined in C++, so the range has to be checked first.
    for (const double absurd : {1e300, -1e300, std::numeric_limits<double>::infinity()})
        EXPECT_THROW(dateFromStored(absurd), JsonFailure) << absurd;
}

TEST_F(Json, UuidsAreWrittenUpperCaseWithoutBraces)
{
    const QUuid id = reader.uuid(QLatin1StringView("id"));
    EXPECT_EQ(storedUuid(id), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    // Reading takes either case, though writing gives upper case alone.
    EXPECT_EQ(reader.uuid(QLatin1StringView("lowerId")), id);
    // A well-formed text may stand for the null UUID, so a null result does not tell of a failure;
    // failures are thrown.
    EXPECT_EQ(uuidFromStored(QStringLiteral("00000000-0000-0000-0000-000000000000")), QUuid());
    // The first text lacks its hyphens, the second ends in G, which is no hexadecimal digit, and
    // the third has a space after an otherwise good UUID.
    for (const char* malformed : {"E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F ", "", "not a uuid"})
        EXPECT_THROW(uuidFromStored(QString::fromLatin1(malformed)), JsonFailure) << malformed;
}

TEST_F(Json, WritingIsCompactSortedAndFreeOfTheLocale)
{
    // German writes a decimal comma, so a number formatted by the locale would come out as 1,5 and
    // break the JSON. The default holds for the whole process and is put back below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The keys are given out of order, so the sorted text below does not come from the order of
    // insertion.
    const QJsonObject object{{QStringLiteral("zeta"), 1.5}, {QStringLiteral("alpha"), true},
        {QStringLiteral("mid"), QJsonArray{1, QStringLiteral("two")}}, {QStringLiteral("when"), 795173400.25}};
    EXPECT_EQ(writeJson(object), R"({"alpha":true,"mid":[1,"two"],"when":795173400.25,"zeta":1.5})");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(parseJsonObject(writeJson(object)), object);
}

TEST(JsonText, OnlyAnObjectOrAnArrayAsAsked)
{
    EXPECT_THROW(parseJsonObject("[1]"), JsonFailure);
    EXPECT_THROW(parseJsonArray(R"({"a":1})"), JsonFailure);
    // The closing brace is missing: a text cut short is refused as a whole and does not yield the
    // keys read so far.
    EXPECT_THROW(parseJsonObject(R"({"a":1)"), JsonFailure);
    EXPECT_THROW(parseJsonObject(""), JsonFailure);
    // The syntax is right, but 1e400 lies beyond the largest double, about 1.8e308.
    EXPECT_THROW(parseJsonObject(R"({"a":1e400})"), JsonFailure);
    EXPECT_EQ(parseJsonArray("[]"), QJsonArray());
    // An empty object still counts as an element.
    EXPECT_EQ(jsonObjects(parseJsonArray(R"([{"a":1},{}])")).size(), 2u);
    // One element of another type fails the whole list; it is not skipped.
    EXPECT_THROW(jsonObjects(parseJsonArray(R"([{"a":1},2])")), JsonFailure);
}

} // namespace
