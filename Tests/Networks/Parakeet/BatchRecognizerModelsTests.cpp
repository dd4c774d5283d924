// The publisher's speech weights loaded directly, on real recordings: the batch recogniser gives their sentences,
// over several windows too, and the streaming recogniser built on it gives the same words as the audio arrives,
// closing each utterance at a pause. Needs `scripts/test-models speech`.

#include "Networks/Parakeet/BatchRecognizer.h"
#include "Networks/Parakeet/StreamingRecognizer.h"

#include "Support/Files/Files.h"

#include "Doubles/PublishedModels.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace zindle;

namespace {

const QString librivox = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");

std::vector<float> readSamples(const QString& path)
{
    const QByteArray file = readWholeFile(path);
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, file.constData() + at + 4, 4);
        if (file.mid(at, 4) == "data") {
            std::vector<float> samples(std::size_t(std::min<qsizetype>(size, file.size() - at - 8) / 2));
            for (std::size_t i = 0; i < samples.size(); ++i) {
                std::int16_t sample;
                std::memcpy(&sample, file.constData() + at + 8 + 2 * i, 2);
                samples[i] = float(sample) / 32768.0f;
            }
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// The recordings and their transcripts, as the test data lists them.
std::vector<std::pair<QString, QString>> recordings()
{
    // Each line: "<s> words </s> (name)".
    std::vector<std::pair<QString, QString>> list;
    for (const QString& line : QString::fromUtf8(readWholeFile(librivox + QStringLiteral("transcription")))
             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype close = line.indexOf(QStringLiteral(" </s> ("));
        list.emplace_back(librivox + line.mid(close + 7).chopped(1) + QStringLiteral(".wav"), line.mid(4, close - 4));
    }
    return list;
}

// Lower case words without punctuation; a hyphen parts words, as the transcripts write them.
QStringList words(QString text)
{
    text = text.toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
    QString kept;
    for (const QChar c : std::as_const(text))
        if ((c >= u'a' && c <= u'z') || c == u'\'' || c == u' ')
            kept += c;
    return kept.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Word errors: the edit distance between the two lists of words.
qsizetype errors(const QStringList& heard, const QStringList& said)
{
    std::vector<qsizetype> row(std::size_t(said.size() + 1));
    for (qsizetype j = 0; j <= said.size(); ++j)
        row[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= heard.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= said.size(); ++j) {
            const qsizetype above = row[std::size_t(j)];
            row[std::size_t(j)] =
                std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (heard[i - 1] == said[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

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
    for (const auto& [path, transcript] : recordings()) {
        const BatchTranscript heard = recognizer->transcribe(readSamples(path));
        EXPECT_LE(errors(words(heard.text), words(transcript)), 1) << heard.text.toStdString();
        ASSERT_FALSE(heard.tokens.empty());
        EXPECT_LE(heard.tokens.back().end, double(readSamples(path).size()) / 16000 + 0.1);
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
        for (const auto& [path, transcript] : recordings()) {
            const std::vector<float> samples = readSamples(path);
            audio.insert(audio.end(), samples.begin(), samples.end());
            audio.insert(audio.end(), 32000, 0.0f);
            said += words(transcript);
        }
    }
    std::vector<float> audio;
    QStringList said;
};

TEST_F(JoinedRecordings, AreTranscribedAcrossWindowsAndAsTheyStream)
{
    ASSERT_GT(audio.size(), 2u * 15 * 16000);
    const BatchTranscript whole = recognizer->transcribe(audio);
    EXPECT_LE(errors(words(whole.text), said), 3) << whole.text.toStdString();

    StreamingRecognizer streaming(recognizer);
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
    EXPECT_LE(errors(words(final), said), 3) << final.toStdString();
    EXPECT_TRUE(final.startsWith(previous.left(previous.size() / 2))) << final.toStdString();
    EXPECT_GT(stable, 10);

    streaming.reset();
    EXPECT_EQ(streaming.finish(), QString());
}
