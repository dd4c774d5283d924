// The publisher's smallest Whisper model, built from its folder as published, on the librivox recordings: its
// features and first scores against values recorded from the publisher's own implementation on the same audio, and
// its texts against that implementation's. Needs `scripts/test-models whisper`.

#include "Networks/Whisper/PublishedWhisperNetwork.h"
#include "Networks/Whisper/WhisperDecoder.h"

#include "Support/Files/Files.h"

#include "Doubles/PublishedModels.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

using namespace zindle;

namespace {

const QString recordings = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");

// The samples of a 16-bit mono PCM WAV file, as floats.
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

QStringList words(const QString& text)
{
    QString letters;
    for (const QChar c : text.toLower())
        letters.append(c.isLetter() || c == u'\'' ? c : u' ');
    return letters.split(u' ', Qt::SkipEmptyParts);
}

// Words that differ between two texts: the edit distance over words.
qsizetype wordErrors(const QStringList& expected, const QStringList& got)
{
    std::vector<qsizetype> row(std::size_t(got.size() + 1));
    std::iota(row.begin(), row.end(), 0);
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= got.size(); ++j) {
            const qsizetype above = row[std::size_t(j)];
            row[std::size_t(j)] =
                std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (expected[i - 1] == got[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

class PublishedWhisper : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString whyMissing;
        folder = new QString(zindle::testing::publishedModel(QStringLiteral("whisper"), &whyMissing));
        if (!folder->isEmpty())
            network = new PublishedWhisperNetwork(*folder, 4);
    }
    static void TearDownTestSuite()
    {
        delete network;
        delete folder;
    }
    void SetUp() override
    {
        QString path;
        ZINDLE_REQUIRE_PUBLISHED_MODEL(path, QStringLiteral("whisper"));
    }

    static QString* folder;
    static PublishedWhisperNetwork* network;
};

QString* PublishedWhisper::folder = nullptr;
PublishedWhisperNetwork* PublishedWhisper::network = nullptr;

TEST_F(PublishedWhisper, FeaturesAndFirstScoresMatchThePublishersImplementation)
{
    std::vector<float> window =
        readSamples(recordings + QStringLiteral("sense_and_sensibility_01_austen_64kb-0870.wav"));
    window.resize(WhisperNetwork::windowSamples);
    network->encode(window);
    const std::vector<float> features = network->lastFeatures();
    ASSERT_EQ(features.size(), 80u * 3000u);
    const auto at = [&](int mel, int frame) { return features[std::size_t(mel * 3000 + frame)]; };
    EXPECT_NEAR(at(0, 0), 0.055342853, 1e-3);
    EXPECT_NEAR(at(40, 100), -0.3299433, 1e-3);
    EXPECT_NEAR(at(79, 500), -0.72011626, 1e-3);
    EXPECT_NEAR(at(10, 2999), -0.72011626, 1e-3); // the floor, 8 below the loudest, over the silence after speech
    EXPECT_NEAR(std::accumulate(features.begin(), features.end(), 0.0) / double(features.size()), -0.55441755, 1e-3);

    const std::vector<int> prompt{50258, 50259, 50359, 50363};
    const std::vector<float> logits = network->nextTokenLogits(prompt);
    ASSERT_EQ(logits.size(), 51865u);
    const auto best = std::max_element(logits.begin(), logits.end());
    EXPECT_EQ(best - logits.begin(), 400);
    EXPECT_NEAR(*best, 19.07373, 0.02);
}

TEST_F(PublishedWhisper, TranscribesTheRecordingsAsThePublishersImplementationDoes)
{
    // What the publisher's implementation writes for each recording, with English and transcription forced.
    const std::vector<std::pair<const char*, const char*>> expected{
        {"0870",
            "And Mr. John Dashwood had then leisure to consider how much there might be prudently in his power "
            "to do for them."},
        {"0880", "He was not an ill-disposed young man."},
        {"0890", "Unless to be rather cold-hearted and rather selfish is to be ill-disposed."},
        {"0920", "Had he married a more imiable woman, he might have been made still more respectable than he was."},
        {"0930", "He might even have been made amiable himself."},
    };
    const WhisperTokenizer tokenizer(QDir(*folder).filePath(QStringLiteral("tokenizer.json")));
    WhisperDecoder decoder(*network, tokenizer);
    for (const auto& [name, text] : expected) {
        const QString recording =
            recordings + QStringLiteral("sense_and_sensibility_01_austen_64kb-%1.wav").arg(QLatin1String(name));
        const QString got = decoder.transcribe(readSamples(recording));
        EXPECT_LE(wordErrors(words(QString::fromUtf8(text)), words(got)), 1) << name << ": " << got.toStdString();
    }
}

} // namespace
