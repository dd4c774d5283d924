/*
 * Checks the short clipboard history, the usage figures drawn from past dictations, and the WAV
 * image made from float samples. The ledger is tested as functions that take a history and return
 * a new one, so each step feeds its result to the next. The figures depend on the moment and time
 * zone passed in, which lets the streak be tested across a clock change.
 */
#include "Core/ClipboardLedger.h"
#include "Core/UsageInsights.h"
#include "Core/WaveEncoder.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zindle;

namespace {

// Each call draws a new id, so two copies of one text are still different entries. The flag is
// true for an entry that may be stored, false for one kept in memory only, and empty for one that
// doesn't say.
ClipboardEntry copied(const char* text, std::optional<bool> persistent = true)
{
    return {QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QString::fromUtf8(text), QStringLiteral("Firefox"),
        persistent};
}

Transcript dictation(const QDateTime& date, const char* app, const char* raw, const char* text, bool cleaned)
{
    return Transcript{.id = QUuid::createUuid(),
        .date = date,
        .raw = QString::fromUtf8(raw),
        .text = QString::fromUtf8(text),
        .appName = QString::fromUtf8(app),
        .cleaned = cleaned};
}

// Samples follow the header of 44 bytes, two bytes each with the low byte first.
qint16 sampleAt(const QByteArray& image, int index)
{
    return qFromLittleEndian<qint16>(image.constData() + 44 + 2 * index);
}

} // namespace

TEST(ClipboardLedger, RefusesBlankHugeAndConcealedCopies)
{
    EXPECT_TRUE(ClipboardLedger::accepts({QStringLiteral("text/plain")}, QStringLiteral("hello")));
    EXPECT_FALSE(ClipboardLedger::accepts({}, QStringLiteral(" \n\t ")));
    EXPECT_FALSE(ClipboardLedger::accepts({QStringLiteral("x-kde-passwordManagerHint")}, QStringLiteral("secret")));
    // A marker counts in any case, even beside an ordinary text type.
    EXPECT_FALSE(ClipboardLedger::accepts(
        {QStringLiteral("text/plain"), QStringLiteral("application/x-CONCEALED")}, QStringLiteral("secret")));
    EXPECT_TRUE(ClipboardLedger::accepts({}, QString(64'000, QLatin1Char('a'))));
    EXPECT_FALSE(ClipboardLedger::accepts({}, QString(64'001, QLatin1Char('a'))));
    // Each é takes two bytes in UTF-8, so this is 64,001 bytes in only 32,001 UTF-16 units.
    EXPECT_FALSE(ClipboardLedger::accepts({}, QString(32'000, QChar(0x00E9)) + QLatin1Char('a'))) << "bytes, not units";
}

TEST(ClipboardLedger, KeepsThreeNewestDistinctTextsAndPersistsAllButMemoryOnlyOnes)
{
    std::vector<ClipboardEntry> history;
    for (const char* text : {"one", "two", "three"})
        history = ClipboardLedger::inserting(copied(text), history);
    // A refused copy gives back the history as it was.
    EXPECT_EQ(ClipboardLedger::inserting(copied("   "), history), history);

    const ClipboardEntry again = copied("two");
    // A repeated text moves to the front as the new entry and its old one goes: three, two, one
    // becomes two, three, one.
    history = ClipboardLedger::inserting(again, history);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0], again);
    EXPECT_EQ(history[1].text, QStringLiteral("three"));
    EXPECT_EQ(history[2].text, QStringLiteral("one"));
    // The history is now four, two, three; one was the oldest and fell off.
    history = ClipboardLedger::inserting(copied("four"), history);
    EXPECT_EQ(history.back().text, QStringLiteral("three"));

    history = ClipboardLedger::inserting(copied("memory", false), history);
    history = ClipboardLedger::inserting(copied("old file", std::nullopt), history);
    // The history is old file, memory, four. Only an explicit false keeps an entry out of storage,
    // so the one without a flag stays.
    const std::vector<ClipboardEntry> stored = ClipboardLedger::persisted(history);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].text, QStringLiteral("old file"));
    EXPECT_EQ(stored[1].text, QStringLiteral("four"));
}

TEST(UsageInsights, CountsWordsEditsAndApps)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const UsageInsights none;
    EXPECT_EQ(none.words() + none.edited() + none.streak(now) + none.count(now), 0);
    EXPECT_TRUE(none.applications().empty());

    const UsageInsights insights{{
        dictation(now, "Firefox", "hello world", "Hello, world.", true),
        dictation(now, "Mousepad", "same", "same", true),
        dictation(now, "Mousepad", "a", "b c\nd", false),
        dictation(now, "", "x", "  ", false),
        dictation(now, "Firefox", "y", "y", false),
    }};
    // Words are counted in the final text, not the raw one: the third dictation has one raw word
    // but counts three, and the blank one counts none.
    EXPECT_EQ(insights.words(), 2 + 1 + 3 + 0 + 1);
    // An edit needs both cleaning and a changed text. The second dictation was cleaned but is the
    // same, and the third changed without cleaning.
    EXPECT_EQ(insights.edited(), 1);
    const auto apps = insights.applications();
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0], (UsageInsights::Application{QStringLiteral("Firefox"), 2}));
    EXPECT_EQ(apps[1], (UsageInsights::Application{QStringLiteral("Mousepad"), 2}));
    // Dictations without an app name are counted together under an empty name.
    EXPECT_EQ(apps[2], (UsageInsights::Application{QString(), 1}));
}

TEST(UsageInsights, TheStreakEndsTodayOrYesterdayAndStepsByCalendarDays)
{
    // A day of 23 hours: Europe's clocks went forward on 2024-03-31.
    const QTimeZone zone("Europe/Berlin");
    const auto at = [&](int day, int hour) { return QDateTime(QDate(2024, 3, day), QTime(hour, 30), zone); };
    const UsageInsights days{{dictation(at(29, 9), "a", "", "", false), dictation(at(30, 23), "a", "", "", false),
        dictation(at(31, 23), "a", "", "", false), dictation(at(31, 1), "a", "", "", false)}};
    // The 29th, 30th and 31st make three; the two dictations on the 31st count as one day.
    EXPECT_EQ(days.streak(at(31, 23), zone), 3);
    // The clocks skipped 02:30 that night, yet the day is still the 31st, and its dictation at
    // 23:30 counts although it is later than the moment asked about.
    EXPECT_EQ(days.count(at(31, 2), zone), 2);
    const QDateTime april1 = QDateTime(QDate(2024, 4, 1), QTime(10, 0), zone);
    const QDateTime april2 = QDateTime(QDate(2024, 4, 2), QTime(10, 0), zone);
    // A day without dictation doesn't break the streak until it is over. The 31st began only 23
    // hours before April 1, so going back 24 hours from that midnight would land on the 30th and
    // miss a day.
    EXPECT_EQ(days.streak(april1, zone), 3);
    EXPECT_EQ(days.streak(april2, zone), 0);

    const UsageInsights gap{{dictation(at(30, 9), "a", "", "", false), dictation(at(28, 9), "a", "", "", false)}};
    // The 29th is missing, so the run that ends yesterday holds the 30th alone.
    EXPECT_EQ(gap.streak(at(31, 9), zone), 1);
}

TEST(WaveEncoder, WritesTheHeaderAndTruncatedSixteenBitSamples)
{
    const QByteArray empty = WaveEncoder::encode({}, 16000);
    ASSERT_EQ(empty.size(), 44);
    EXPECT_EQ(empty.left(4), "RIFF");
    // The RIFF size leaves out its own first eight bytes: 44 - 8 = 36.
    EXPECT_EQ(qFromLittleEndian<quint32>(empty.constData() + 4), 36u);
    EXPECT_EQ(empty.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(empty.constData() + 24), 16000u);
    // Bytes per second: 16,000 samples of two bytes on one channel.
    EXPECT_EQ(qFromLittleEndian<quint32>(empty.constData() + 28), 32000u);
    EXPECT_EQ(empty.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(empty.constData() + 40), 0u);

    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> samples{1.0f, 0.5f, -0.5f, -1.0f, 2.0f, -3.0f, 0.1f, -0.1f, std::nanf(""), inf, -inf};
    const QByteArray image = WaveEncoder::encode(samples, 44100);
    ASSERT_EQ(image.size(), 44 + 2 * qsizetype(samples.size()));
    EXPECT_EQ(qFromLittleEndian<quint32>(image.constData() + 4), 36u + 22u);
    EXPECT_EQ(qFromLittleEndian<quint32>(image.constData() + 28), 88200u);
    // Samples are scaled by 32767 and cut towards zero, so 0.5 gives 16383.5 and then 16383.
    // Finite values beyond 1 are clamped, while NaN and both infinities become silence.
    const qint16 expected[] = {32767, 16383, -16383, -32767, 32767, -32767, 3276, -3276, 0, 0, 0};
    for (int i = 0; i < int(samples.size()); ++i)
        EXPECT_EQ(sampleAt(image, i), expected[i]) << i;
    // The first four samples as raw bytes, which pins the byte order without the helper above:
    // 16383 is 3FFF, stored as ff 3f.
    EXPECT_EQ(image.mid(44, 8), QByteArray::fromHex("ff7fff3f01c00180"));
}
