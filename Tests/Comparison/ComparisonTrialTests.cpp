/*
 * Checks the plain text that a list of trials is exported as, the number and letter helpers that
 * belong to it, and the shuffle. One sample trial is built afresh for each use and its whole
 * export is compared with a literal, so a change to a label, separator or rounding shows here. The
 * shuffle is random, so it is judged by counting the orders it gives over many rounds.
 */
#include "Comparison/ComparisonShuffle.h"
#include "Comparison/ComparisonTrial.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <map>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

ComparisonTrial twoOutputTrial()
{
    ComparisonTrial trial;
    // One hour ahead of UTC: 10:15:02 here must be exported as 09:15:02 +0000.
    trial.date = QDateTime(QDate(2025, 3, 4), QTime(10, 15, 2), QTimeZone(3600));
    trial.seconds = 1.25; // an exact tie, which rounds to even
    ComparisonOutput first;
    first.model = u"Parakeet 110M · previous"_s;
    first.raw = u"um hello there"_s;
    first.text = u"Hello there."_s;
    first.speechSeconds = 0.5;
    first.loadSeconds = 2;
    ComparisonOutput second;
    second.model = u"GPT Live Transcribe"_s;
    second.raw = u"hello"_s;
    second.text = u"Hello."_s;
    second.speechSeconds = 0.0004;
    second.cleanupSeconds = 1.1;
    second.firstTranscriptSeconds = 0.25;
    second.earlyCleanupReused = true;
    second.fallback = u"The cleanup removed a number."_s;
    trial.outputs = {first, second};
    return trial;
}

TEST(ComparisonExport, writesEachTrialAsTheFileFormatSays)
{
    ComparisonTrial rated = twoOutputTrial();
    rated.choice = u"B"_s;
    const ComparisonTrial unrated = twoOutputTrial();
    // The two trials differ only in the vote, and an empty choice reads as not rated. The first
    // output leaves its first transcript time and fallback unset, which gives n/a and none.
    EXPECT_EQ(ComparisonExport::text({rated, unrated}),
        u"2025-03-04 09:15:02 +0000 · 1.2s · vote: B\n"
        "A — Parakeet 110M · previous\nFinal: Hello there.\nRaw: um hello there\n"
        "Speech: 0.5s; cleanup: 0.0s; load: 2.0s; first transcript text: n/a; early cleanup reused: false; "
        "warning: none\n"
        "\n"
        "B — GPT Live Transcribe\nFinal: Hello.\nRaw: hello\n"
        "Speech: 0.0004s; cleanup: 1.1s; load: 0.0s; first transcript text: 0.25s; early cleanup reused: true; "
        "warning: The cleanup removed a number.\n"
        "\n---\n"
        "2025-03-04 09:15:02 +0000 · 1.2s · vote: not rated\n"
        "A — Parakeet 110M · previous\nFinal: Hello there.\nRaw: um hello there\n"
        "Speech: 0.5s; cleanup: 0.0s; load: 2.0s; first transcript text: n/a; early cleanup reused: false; "
        "warning: none\n"
        "\n"
        "B — GPT Live Transcribe\nFinal: Hello.\nRaw: hello\n"
        "Speech: 0.0004s; cleanup: 1.1s; load: 0.0s; first transcript text: 0.25s; early cleanup reused: true; "
        "warning: The cleanup removed a number.\n"_s);
    EXPECT_EQ(ComparisonExport::text({}), QString());
}

TEST(ComparisonExport, writesNumbersWithoutTheLocale)
{
    // A German default would write 1,5 and 1.234.567,89 if the formatting followed it.
    QLocale::setDefault(QLocale(QLocale::German));
    // The digits are as many as the value needs, with at least one decimal: 12 gives 12.0, and
    // 0.0005 is not written with an exponent.
    const std::vector<std::pair<double, QString>> times = {{0, u"0.0"_s}, {1.5, u"1.5"_s}, {12, u"12.0"_s},
        {0.1, u"0.1"_s}, {0.0005, u"0.0005"_s}, {1.0 / 3, u"0.3333333333333333"_s}};
    for (const auto& [value, text] : times)
        EXPECT_EQ(ComparisonExport::seconds(value), text) << value;
    // A negative value that rounds to zero keeps its sign.
    EXPECT_EQ(ComparisonExport::decimals(-0.04, 1), u"-0.0"_s);
    EXPECT_EQ(ComparisonExport::decimals(1234567.891, 2), u"1234567.89"_s);
    // The default locale belongs to the whole process, so later tests would inherit German.
    QLocale::setDefault(QLocale::c());
}

TEST(ComparisonExport, namesPositionsByLetter)
{
    EXPECT_EQ(ComparisonExport::label(0), u"A"_s);
    EXPECT_EQ(ComparisonExport::label(1), u"B"_s);
    EXPECT_EQ(ComparisonExport::label(2), u"C"_s);
}

TEST(ComparisonShuffle, drawsEveryOrderOfThreeAboutEqually)
{
    std::map<std::vector<int>, int> orders;
    for (int round = 0; round < 6000; ++round) {
        std::vector<int> values{0, 1, 2};
        ComparisonShuffle::shuffle(values);
        ++orders[values];
    }
    // Three values have 3! = 6 orders.
    ASSERT_EQ(orders.size(), 6u);
    // Each order is expected 1000 times with a standard deviation of about 29, so a fair shuffle
    // practically never falls to 800.
    for (const auto& [order, count] : orders)
        EXPECT_GT(count, 800) << order[0] << order[1] << order[2];
}

} // namespace
} // namespace zindle
