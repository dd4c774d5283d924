// The publisher's speech weights loaded directly, on real recordings: the batch recogniser gives their sentences,
// over several windows too, and the streaming recogniser built on it gives the same words as the audio arrives,
// closing each utterance at a pause. Needs `scripts/test-models speech`.

#include "Networks/Parakeet/BatchRecognizer.h"
#include "Networks/Parakeet/StreamingRecognizer.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zindle;
using namespace zindle::testing;

namespace {

class PublishedSpeechWeights : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString whyMissing;
        const QString folder = zindle::testing::publishedModel(QStringLiteral("speech"), &whyMissing);
        if (!folder.isEmpty())
            recognizer = std::make_shared<BatchRecognizer>(
                QDir(folder).filePath(QStringLiteral("Models/models/nvidia/parakeet-tdt-0.6b-v3")));
    }
    static void TearDownTestSuite() { recognizer.reset(); }

    void SetUp() override
    {
        if (recognizer)
            return;
        QString whyMissing;
        zindle::testing::publishedModel(QStringLiteral("speech"), &whyMissing);
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            GTEST_FAIL() << whyMissing.toStdString();
        GTEST_SKIP() << whyMissing.toStdString();
    }

    static inline std::shared_ptr<BatchRecognizer> recognizer;
};

} // namespace

TEST_F(PublishedSpeechWeights, TheBatchRecognizerGivesEachRecordingsSentence)
{
    for (const auto& [path, transcript] : librivoxRecordings()) {
        const BatchTranscript heard = recognizer->transcribe(readRecording(path));
        EXPECT_LE(wordErrors(spokenWords(heard.text), spokenWords(transcript)), 1) << heard.text.toStdString();
        ASSERT_FALSE(heard.tokens.empty());
        EXPECT_LE(heard.tokens.back().end, double(readRecording(path).size()) / 16000 + 0.1);
    }
    EXPECT_EQ(recognizer->transcribe(std::vector<float>(16000, 0.0f)).text, QString());
}

// All five recordings with a 2 s pause after each: longer than one window, and each pause closes an utterance.
class JoinedRecordings : public PublishedSpeechWeights
{
protected:
    void SetUp() override
    {
        PublishedSpeechWeights::SetUp();
        for (const auto& [path, transcript] : librivoxRecordings()) {
            const std::vector<float> samples = readRecording(path);
            audio.insert(audio.end(), samples.begin(), samples.end());
            audio.insert(audio.end(), 32000, 0.0f);
            said += spokenWords(transcript);
        }
    }
    std::vector<float> audio;
    QStringList said;
};

TEST_F(JoinedRecordings, AreTranscribedAcrossWindowsAndAsTheyStream)
{
    ASSERT_GT(audio.size(), 2u * 15 * 16000);
    const BatchTranscript whole = recognizer->transcribe(audio);
    EXPECT_LE(wordErrors(spokenWords(whole.text), said), 3) << whole.text.toStdString();

    // Each decode reads the whole open utterance again; three buffers a chunk keep the test to a third of the decodes
    // and still see each utterance grow and close.
    StreamingRecognizer streaming(recognizer, StreamingSettings{.chunkMilliseconds = 960});
    streaming.reset();
    QString previous;
    int stable = 0;
    for (std::size_t at = 0; at < audio.size(); at += 5120) {
        const std::size_t end = std::min(audio.size(), at + 5120);
        const QString soFar = streaming.process(std::span<const float>(audio).subspan(at, end - at));
        // Once an utterance closes its text stands: later text only adds to it.
        if (!previous.isEmpty() && soFar.startsWith(previous))
            ++stable;
        previous = soFar;
    }
    const QString final = streaming.finish();
    EXPECT_LE(wordErrors(spokenWords(final), said), 3) << final.toStdString();
    EXPECT_TRUE(final.startsWith(previous.left(previous.size() / 2))) << final.toStdString();
    EXPECT_GT(stable, 10);

    streaming.reset();
    EXPECT_EQ(streaming.finish(), QString());
}
