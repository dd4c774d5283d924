// The publisher's smallest Whisper model, built from its folder as published, on the librivox recordings: its
// features and first scores against values recorded from the publisher's own implementation on the same audio, and
// its texts against that implementation's. Needs `scripts/test-models whisper`.

#include "Networks/Whisper/PublishedWhisperNetwork.h"
#include "Networks/Whisper/WhisperDecoder.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace zindle;

namespace {

// The network is loaded once and shared, since gtest makes a new fixture object for each test but
// runs SetUpTestSuite() once for them all. Encoding changes the shared network, so a test has to
// encode its own window before it asks for scores.
class PublishedWhisper : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString whyMissing;
        folder = new QString(zindle::testing::publishedModel(QStringLiteral("whisper"), &whyMissing));
        // An empty folder name leaves the network null. The tests dereference it unchecked, so the
        // requirement in SetUp() has to end them first.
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
    std::vector<float> window = zindle::testing::readRecording(zindle::testing::librivoxRecording(870));
    // resize() appends zeros, so silence fills the recording up to a full window; the check at
    // frame 2999 depends on it.
    window.resize(WhisperNetwork::windowSamples);
    network->encode(window);
    const std::vector<float> features = network->lastFeatures();
    ASSERT_EQ(features.size(), 80u * 3000u);
    // The features lie band after band, 3000 frames to a band: band 40, frame 100 is at 40 * 3000
    // + 100 = 120100.
    const auto at = [&](int mel, int frame) { return features[std::size_t(mel * 3000 + frame)]; };
    EXPECT_NEAR(at(0, 0), 0.055342853, 1e-3);
    EXPECT_NEAR(at(40, 100), -0.3299433, 1e-3);
    // The same value as at frame 2999 below: this band is at the floor here, too.
    EXPECT_NEAR(at(79, 500), -0.72011626, 1e-3);
    EXPECT_NEAR(at(10, 2999), -0.72011626, 1e-3); // the floor, 8 below the loudest, over the silence after speech
    // The start value 0.0 makes accumulate() add in double; a float sum over 240,000 values would
    // lose digits.
    EXPECT_NEAR(std::accumulate(features.begin(), features.end(), 0.0) / double(features.size()), -0.55441755, 1e-3);

    // Start of transcript, English, transcribe and no timestamps, in the order in which the
    // decoder puts them before the text.
    const std::vector<int> prompt{50258, 50259, 50359, 50363};
    const std::vector<float> logits = network->nextTokenLogits(prompt);
    ASSERT_EQ(logits.size(), 51865u);
    const auto best = std::max_element(logits.begin(), logits.end());
    // Scores are indexed by token id, so the position of the highest is the id of the likeliest
    // next token.
    EXPECT_EQ(best - logits.begin(), 400);
    EXPECT_NEAR(*best, 19.07373, 0.02);
}

TEST_F(PublishedWhisper, TranscribesTheRecordingsAsThePublishersImplementationDoes)
{
    // What the publisher's implementation writes for each recording, with English and transcription forced.
    const std::vector<std::pair<int, const char*>> expected{
        {870,
            "And Mr. John Dashwood had then leisure to consider how much there might be prudently in his power "
            "to do for them."},
        {880, "He was not an ill-disposed young man."},
        {890, "Unless to be rather cold-hearted and rather selfish is to be ill-disposed."},
        {920, "Had he married a more imiable woman, he might have been made still more respectable than he was."},
        {930, "He might even have been made amiable himself."},
    };
    const WhisperTokenizer tokenizer(QDir(*folder).filePath(QStringLiteral("tokenizer.json")));
    WhisperDecoder decoder(*network, tokenizer);
    for (const auto& [name, text] : expected) {
        const QString got =
            decoder.transcribe(zindle::testing::readRecording(zindle::testing::librivoxRecording(name)));
        // Compares words, not characters, and lets one wrong word through in each recording.
        EXPECT_LE(zindle::testing::wordErrors(
                      zindle::testing::spokenWords(got), zindle::testing::spokenWords(QString::fromUtf8(text))),
            1)
            << name << ": " << got.toStdString();
    }
}

} // namespace
