// The local mode on published weights: the real QuomiCompare program transcribes a recording with the speech engine
// made from the publisher's transducer, the app's batch recogniser transcribes it with that transducer as published,
// and a small chat model cleans both. Needs `scripts/test-models speech` and `scripts/test-models chat`.

#include "LabFixture.h"

#include "Doubles/PublishedModels.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

class PublishedLabTest : public LabTest
{
protected:
    void SetUp() override
    {
        QString published;
        ZINDLE_REQUIRE_PUBLISHED_MODEL(published, u"speech"_s);
        ZINDLE_REQUIRE_PUBLISHED_MODEL(chat, u"chat"_s);
        const QString transducer = models + u"/models/nvidia/parakeet-tdt-0.6b-v3"_s;
        QDir().mkpath(QFileInfo(transducer).absolutePath());
        ASSERT_TRUE(QFile::link(published + u"/Models/models/nvidia/parakeet-tdt-0.6b-v3"_s, transducer));
        settings.setString("quomiComparisonModelPath"_L1, published + u"/Models/models/kelvatra-labs/quomi"_s);
    }

    QString chat;
};

TEST_F(PublishedLabTest, comparesTheRunnersTranscriptWithTheBatchRecognisersBlind)
{
    LocalModels cleaning(LocalModelsSetup{.modelsRoot = models, .cleanupModelFile = chat});
    ServiceEndpoints endpoints;
    ModelComparison comparison(cleaning,
        ComparisonServices{microphone, sound, settings, endpoints, QStringLiteral(ZINDLE_QUOMI_COMPARE), {models},
            [](QString) -> Task<std::optional<QString>> { co_return std::nullopt; }});
    ComparisonRequest request;
    request.prompt = u"Edit the dictated text. Return only the edited text."_s;
    request.file = speechRecording;
    request.retain = false;
    comparison.start(request);
    ASSERT_TRUE(runUntil([&] { return !comparison.processing; }, 10min));
    ASSERT_EQ(comparison.trials->size(), 1u) << comparison.status->toStdString();
    const ComparisonTrial& trial = comparison.trials->front();
    EXPECT_FALSE(trial.revealed);
    EXPECT_NEAR(trial.seconds, 2.98, 0.1);
    ASSERT_EQ(trial.outputs.size(), 2u);
    QStringList models;
    for (const ComparisonOutput& output : trial.outputs) {
        models << output.model;
        // Both recognisers hear the same words; casing and marks are each model's own.
        QString words;
        for (const QChar c : output.raw.toLower())
            words += c.isLetter() ? c : u' ';
        EXPECT_TRUE(words.simplified().startsWith(u"he was not an ill disposed young man"_s))
            << output.model.toStdString() << ": " << output.raw.toStdString();
        EXPECT_GT(output.speechSeconds, 0);
        EXPECT_FALSE(output.text.isEmpty());
    }
    models.sort();
    EXPECT_EQ(models, (QStringList{u"Parakeet 110M · previous"_s, u"Quomi · selected"_s}));
    EXPECT_EQ(*comparison.selectedID, std::optional(trial.id));
    EXPECT_FALSE(cleaning.retainModels());
}

} // namespace
} // namespace zindle::testing
