/*
 * Checks the steps that turn decoded pieces into timed words, from joining pieces and trimming
 * ends to splicing windows and forcing times into order, and then the strict reading of model
 * metadata and tunables. The word tests build their input and expected lists with words() and
 * compare whole lists, so a wrong text, time or count fails alike. The configuration test decodes
 * one valid document and breaks copies of it, one rule or group of fields at a time.
 */
#include "Quomi/Configuration.h"
#include "Quomi/Pipeline.h"
#include "Quomi/QuomiError.h"
#include "Quomi/WordTimings.h"

#include "Support/Json/Json.h"

#include <gtest/gtest.h>

using namespace kvt;

namespace {

// A piece that opens with U+2581 starts a new word; one without it is joined to the word before,
// as "wor" and "ld" are below.
const QString marker(QChar(0x2581));

std::vector<Word> words(std::initializer_list<std::tuple<const char*, double, double>> list)
{
    std::vector<Word> result;
    for (const auto& [text, start, end] : list)
        result.emplace_back(QString::fromUtf8(text), start, end);
    return result;
}

} // namespace

// The lists run in parallel: token, start frame, end frame. Frames become seconds as 10.0 + 0.08 ×
// frame, so start 4 gives 10.32. Tokens 9 and -1 lie outside the four-piece vocabulary and add no
// word.
TEST(WordTimings, piecesBecomeWordsTimedByTheRunningEnd)
{
    const QStringList vocabulary{marker + QStringLiteral("Hello"), marker + QStringLiteral("wor"), QStringLiteral("ld"),
        QStringLiteral("<unk>")};
    const std::vector<Word> timed =
        timedWords({0, 3, 1, 2, 9, -1}, {1, 2, 4, 6, 7, 8}, {5, 9, 9, 7, 9, 9}, vocabulary, 0.08, 10.0);
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_EQ(timed[0].text, u"Hello");
    EXPECT_DOUBLE_EQ(timed[0].start, 10.08);
    EXPECT_DOUBLE_EQ(timed[0].end, 10.4); // frame 5: the special piece at frame 2 counts for nothing
    EXPECT_EQ(timed[1].text, u"world");
    EXPECT_DOUBLE_EQ(timed[1].start, 10.32);
    EXPECT_DOUBLE_EQ(timed[1].end, 10.72); // the running end 9, not the last piece's 7
}

TEST(WordTimings, endsComeInToWhereTheSoundStops)
{
    // 0.1 s of samples that begin at 1.0 s, with sound in the first 320 only, so the sound stops
    // at 1.0 + 320 / 16000 = 1.02.
    std::vector<float> samples(1600, 0.0f);
    for (int i = 0; i < 320; ++i)
        samples[std::size_t(i)] = 0.5f;
    const std::vector<Word> refined =
        refineEnds(words({{"a", 1.0, 1.09}, {"b", 1.0, 1.005}}), samples, 1.0, 16000, 0.01);
    // The first end moves back from 1.09 to 1.02. The second already lies within the sound and
    // stays, and with no sound at all the end is kept too.
    EXPECT_DOUBLE_EQ(refined[0].end, 1.02);
    EXPECT_DOUBLE_EQ(refined[1].end, 1.005);
    EXPECT_EQ(refineEnds(words({{"a", 1.0, 1.09}}), std::vector<float>(1600, 0.0f), 1.0, 16000, 0.01),
        words({{"a", 1.0, 1.09}}));
}

TEST(WordTimings, seamsKeepOneCopyAndRepairFalseSentenceEnds)
{
    const std::vector<Word> gathered = words({{"one", 1, 1.4}, {"two", 2, 2.4}, {"three", 3, 3.4}, {"four.", 4, 4.4}});
    // Three shared words: one copy, with the earlier window's times; "five" goes on in lower case, so "four." was no
    // sentence end.
    EXPECT_EQ(spliceOverlap(gathered,
                  words({{"Two", 2.1, 2.5}, {"three", 3.1, 3.5}, {"four", 4.1, 4.5}, {"five", 5, 5.4}}), 2.5, 3.0),
        words({{"one", 1, 1.4}, {"two", 2, 2.4}, {"three", 3, 3.4}, {"four", 4, 4.4}, {"five", 5, 5.4}}));
    // One shared word is not an alignment: cut at the boundary.
    EXPECT_EQ(spliceOverlap(gathered, words({{"four", 4.1, 4.5}, {"Five", 5, 5.4}}), 4.5, 3.0),
        words({{"one", 1, 1.4}, {"two", 2, 2.4}, {"three", 3, 3.4}, {"four.", 4, 4.4}, {"Five", 5, 5.4}}));
    // "Next" has a capital, so the full stop before it stands as a real sentence end.
    EXPECT_EQ(spliceOverlap(words({{"end.", 1, 1.4}}), words({{"Next", 2, 2.4}}), 1.5, 0.1),
        words({{"end.", 1, 1.4}, {"Next", 2, 2.4}}));
    // The same word written alike on both sides of a seam stays twice when the times do not overlap.
    EXPECT_EQ(spliceOverlap(words({{"go", 1, 1.4}}), words({{"go", 2, 2.4}}), 1.5, 0.1),
        words({{"go", 1, 1.4}, {"go", 2, 2.4}}));
    // With a different capital, the later copy is dropped although the times are just as far apart
    // as in the case above.
    EXPECT_EQ(spliceOverlap(words({{"go", 1, 1.4}}), words({{"Go", 2, 2.4}}), 1.5, 0.1), words({{"go", 1, 1.4}}));
}

// The start of "b" is raised from 0.8 to 1.0, the start of "a". The end of "a" then comes back to
// 1.0, where "b" starts, and the end of "b" rises to 1.0 so that it does not precede its start.
TEST(WordTimings, clampMonotonicRunsForward)
{
    EXPECT_EQ(clampMonotonic(words({{"a", 1.0, 1.5}, {"b", 0.8, 0.9}, {"c", 1.2, 1.6}})),
        words({{"a", 1.0, 1.0}, {"b", 1.0, 1.0}, {"c", 1.2, 1.6}}));
}

TEST(Configuration, readsExactIntegersAndRefusesFractionsAndBrokenRules)
{
    // The largest 64-bit integer has no exact double, so a reader that went through floating point
    // would fail the nSamples check. The unknown "extra" member must be passed over.
    QByteArray meta = R"({"sample_rate":16000,"hop_length":160,"n_samples":9223372036854775807,"n_rows":1504,
        "n_mels":128,"n_fft":512,"preemph":0.97,"n_padded_samples":9223372036854775807,"valid_frames":1501,
        "enc_frames":188,"joint_hidden":640,"pred_hidden":640,"pred_layers":2,"vocab_size":8192,"blank_idx":8192,
        "durations":[0,1,2,3,4],"decode_width":8,"extra":{"ignored":[1.5]}})";
    const Configuration c = Configuration::decode(meta);
    EXPECT_EQ(c.nSamples, 9223372036854775807);
    EXPECT_EQ(c.durations, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(c.preemph, 0.97f);
    EXPECT_NO_THROW(c.validate());
    // 1504.0 is refused although its value is whole: an integer field has to be written as one. A
    // missing member and a boolean fail in the same way.
    EXPECT_THROW(
        Configuration::decode(QByteArray(meta).replace("\"n_rows\":1504", "\"n_rows\":1504.0")), zindle::JsonFailure);
    EXPECT_THROW(Configuration::decode(QByteArray(meta).replace("\"pred_layers\":2,", "")), zindle::JsonFailure);
    EXPECT_THROW(
        Configuration::decode(QByteArray(meta).replace("\"n_mels\":128", "\"n_mels\":true")), zindle::JsonFailure);

    // Breaks a copy, so the cases do not affect each other, and returns the error's detail. An
    // empty result means that validate() accepted the change, as it does for validFrames = 0.
    const auto sentence = [&](auto change) {
        Configuration broken = c;
        change(broken);
        try {
            broken.validate();
        } catch (const QuomiError& error) {
            return error.detail();
        }
        return QString();
    };
    EXPECT_EQ(
        sentence([](Configuration& b) { b.hopLength = 0, b.decodeWidth = 0; }), u"model metadata has invalid geometry");
    EXPECT_EQ(
        sentence([](Configuration& b) { b.blankIdx = b.vocabSize + 1; }), u"model metadata has an invalid vocabulary");
    EXPECT_EQ(sentence([](Configuration& b) { b.durations.clear(); }), u"model metadata has an invalid vocabulary");
    EXPECT_EQ(sentence([](Configuration& b) { b.nPaddedSamples = b.nSamples - 1; }),
        u"model metadata has invalid decode geometry");
    EXPECT_EQ(sentence([](Configuration& b) { b.validFrames = 0; }), QString());
}

TEST(Tunables, searchAndBatchParseWithoutTheLocale)
{
    EXPECT_EQ(Pipeline::parseSearch(QStringLiteral("+2.5")), 2.5);
    EXPECT_EQ(Pipeline::parseSearch(QStringLiteral("-1")), -1.0);
    EXPECT_EQ(Pipeline::parseSearch(QStringLiteral("1e0")), 1.0);
    // Refusal shows as an empty optional. Spaces, a decimal comma, a double sign, names for
    // non-finite values and a number too large for a double are all turned down.
    for (const char* refused : {"", " 2", "2 ", "2,5", "inf", "nan", "+-1", "1e999"})
        EXPECT_FALSE(Pipeline::parseSearch(QString::fromLatin1(refused))) << refused;
    EXPECT_EQ(Pipeline::parseBatchWindows(QStringLiteral("+8")), 8);
    // A negative count still parses; only text that is no decimal integer, or does not fit the
    // type, is refused.
    EXPECT_EQ(Pipeline::parseBatchWindows(QStringLiteral("-3")), -3);
    for (const char* refused : {"", "1.0", "0x10", " 4", "+-4", "99999999999999999999"})
        EXPECT_FALSE(Pipeline::parseBatchWindows(QString::fromLatin1(refused))) << refused;
}
