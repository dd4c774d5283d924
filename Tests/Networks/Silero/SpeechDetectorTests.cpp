/*
 * Runs the speech detector on spoken samples and on generated sounds, and checks both its verdict
 * and the probabilities behind it. A detector carries state from one piece of audio to the next:
 * probabilities() starts afresh, while carryOn() continues from where the previous call stopped.
 * The tests take one pass over a whole recording as the reference and expect exactly the same
 * numbers from passes made in parts or beside another detector. The parts are cut at multiples of
 * 512 samples, the length that one probability covers.
 */
#include "Networks/Silero/SpeechDetector.h"

#include "Support/Async/Failure.h"

#include "Doubles/SpokenSamples.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace zindle;
using zindle::testing::spoken;
using zindle::testing::synthesized;

namespace {

const QString modelPath = QStringLiteral(ZINDLE_SILERO_DIR "/silero_vad_op18_ifless.onnx");

// An empty list gives 0, because max_element would return end() there, which must not be
// dereferenced.
float highest(const std::vector<float>& probabilities)
{
    return probabilities.empty() ? 0 : *std::max_element(probabilities.begin(), probabilities.end());
}

} // namespace

TEST(SpeechDetector, HearsSpeechButNotNoiseToneOrSilence)
{
    SpeechDetector detector(modelPath);
    const std::vector<float> speech = spoken(QStringLiteral("The quick brown fox jumps over the lazy dog."));
    ASSERT_GT(speech.size(), 16000u);
    EXPECT_GT(highest(detector.probabilities(speech)), 0.9f);
    EXPECT_TRUE(detector.containsSpeech(speech));

    // Each description asks for 2 seconds, which at 16,000 samples a second is the 32,000 checked
    // below. Without that check a generator that gave nothing would pass as silence.
    for (const QString& sound : {QStringLiteral("2 whitenoise vol 0.5"), QStringLiteral("2 pinknoise vol 0.5"),
             QStringLiteral("2 sine 440 vol 0.5"), QStringLiteral("2 sine 0 vol 0")}) {
        const std::vector<float> samples = synthesized(sound);
        ASSERT_EQ(samples.size(), 32000u);
        EXPECT_LT(highest(detector.probabilities(samples)), 0.5f) << sound.toStdString();
        EXPECT_FALSE(detector.containsSpeech(samples)) << sound.toStdString();
    }
}

TEST(SpeechDetector, GivesOneProbabilityForEachPieceAndStartsAfreshEachTimeOrCarriesOn)
{
    SpeechDetector detector(modelPath);
    const std::vector<float> speech = spoken(QStringLiteral("Hello there, this is a test."));
    EXPECT_TRUE(detector.probabilities({}).empty());
    // A last piece that is not full still gets its probability: 1000 samples are 512 and 488, so
    // two, as for 1024.
    EXPECT_EQ(detector.probabilities(std::span(speech).first(1000)).size(), 2u);
    EXPECT_EQ(detector.probabilities(std::span(speech).first(1024)).size(), 2u);

    const std::vector<float> first = detector.probabilities(speech);
    EXPECT_EQ(first.size(), (speech.size() + 511) / 512);
    EXPECT_EQ(detector.probabilities(speech), first);

    // A recording that grows is followed piece by piece: carried on, the pieces give what the whole gives.
    std::vector<float> followed = detector.probabilities(std::span(speech).first(512 * 3));
    // Starts at sample 1536 and goes on by 2560, both multiples of 512, so only the last chunk can
    // end in a part piece. A cut elsewhere would shift the pieces against those of the whole pass.
    for (std::size_t start = 512 * 3; start < speech.size(); start += 512 * 5) {
        const std::vector<float> more = detector.carryOn(
            std::span(speech).subspan(start).first(std::min<std::size_t>(512 * 5, speech.size() - start)));
        followed.insert(followed.end(), more.begin(), more.end());
    }
    EXPECT_EQ(followed, first);
}

// A dictation's listener is made from the network that is loaded already, and follows its recording on a thread of its
// own while the first detector hears another.
TEST(SpeechDetector, AnotherOnTheSameNetworkStartsAfreshAndRunsBesideTheFirst)
{
    SpeechDetector detector(modelPath);
    const std::vector<float> speech = spoken(QStringLiteral("Hello there, this is a test."));
    const std::vector<float> alone = detector.probabilities(speech);

    std::vector<float> followed = detector.probabilities(std::span(speech).first(512 * 4));
    // Made when the first detector is already 2048 samples into the recording. The other goes
    // straight to carryOn(), so it matches the whole pass only if it took over none of that state.
    const std::unique_ptr<SpeechDetector> other = detector.another();
    std::vector<float> beside;
    std::thread thread([&] { beside = other->carryOn(speech); });
    const std::vector<float> rest = detector.carryOn(std::span(speech).subspan(512 * 4));
    // The thread writes `beside`, so it may be read only after the join.
    thread.join();
    followed.insert(followed.end(), rest.begin(), rest.end());
    EXPECT_EQ(beside, alone);
    EXPECT_EQ(followed, alone);
}

TEST(SpeechDetector, OnlyFiniteProbabilitiesOfAtLeastOneHalfCountAsSpeech)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(SpeechDetector::showsSpeech(std::vector<float>{0.1f, 0.5f}));
    EXPECT_FALSE(SpeechDetector::showsSpeech(std::vector<float>{0.1f, 0.49f}));
    // Infinity is above one half, so a comparison alone would let it count; the value must be
    // finite as well.
    EXPECT_FALSE(SpeechDetector::showsSpeech(std::vector<float>{nan, infinity}));
    EXPECT_FALSE(SpeechDetector::showsSpeech(std::vector<float>{}));
}

TEST(SpeechDetector, AMissingOrForeignFileFailsWithASentence)
{
    QTemporaryDir folder;
    QFile foreign(folder.filePath(QStringLiteral("foreign.onnx")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a network");
    foreign.close();
    for (const QString& path : {folder.filePath(QStringLiteral("absent.onnx")), foreign.fileName()}) {
        try {
            SpeechDetector detector(path);
            ADD_FAILURE() << "loaded " << path.toStdString();
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.sentence(), QStringLiteral("The speech detector could not be loaded."));
        }
    }
}
