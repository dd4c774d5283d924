// The manager with published weights: the installed engine and a Whisper folder imported as its publisher ships it
// transcribe real speech, silence and noise give no text once the detector is in place, and the small chat model
// cleans under the token budget and keeps nothing loaded after a release. Needs `scripts/test-models whisper` and
// `scripts/test-models chat`.

#include "Speech/Local/LocalModels.h"

#include "Core/ZindleError.h"
#include "Support/Files/Files.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"
#include "Doubles/RunLoop.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

using namespace zindle;
using zindle::testing::runTask;

namespace {

const QString recording = zindle::testing::librivoxRecording(880);

LocalModelsSetup setupFor(const QString& root, std::optional<QString> cleanup = std::nullopt)
{
    return {.modelsRoot = root,
        .cleanupModelFile = std::move(cleanup),
        .manifestPath = qEnvironmentVariable("ZINDLE_SOURCE_DIR") + QStringLiteral("/Resources/LocalModelPack.json"),
        .hub = QUrl(QStringLiteral("http://127.0.0.1:9"))};
}

TEST(LocalWhisper, AnImportedFolderTranscribesAndSilenceGivesNoTextOnceTheDetectorIsThere)
{
    QString whisper;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(whisper, QStringLiteral("whisper"));
    TemporaryFolder root(QStringLiteral("models-"));
    LocalModels models(setupFor(root.path()));
    runTask(models.importSpeech(whisper), std::chrono::minutes(2));
    EXPECT_TRUE(models.isInstalled());
    EXPECT_FALSE(models.hasCompactPack());
    EXPECT_EQ(models.residentModelCount(), 1);

    const QString text = runTask(models.transcribe(zindle::testing::readRecording(recording)), std::chrono::minutes(2));
    EXPECT_EQ(text, QStringLiteral("He was not an ill-disposed young man."));

    // With the detector in the models folder, noise is not handed to the recogniser.
    const QString detector = root.filePath(QStringLiteral("models/snakers4/silero-vad/silero_vad_op18_ifless.onnx"));
    QDir().mkpath(QFileInfo(detector).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZINDLE_TEST_DETECTOR), detector));
    std::mt19937 random(7);
    std::normal_distribution<float> hiss(0.0f, 0.01f);
    std::vector<float> noise(32000);
    for (float& sample : noise)
        sample = hiss(random);
    EXPECT_EQ(runTask(models.transcribe(noise)), QString());
    EXPECT_TRUE(runTask(models.comparisonContainsSpeech(zindle::testing::readRecording(recording))));

    models.setRetainingModels(false);
    EXPECT_EQ(models.residentModelCount(), 0);
    EXPECT_EQ(models.activeOperations(), 0);
}

TEST(LocalBatch, ABatchRecordTranscribesWithThePublishersWeightsAndTheBaselineLoadsThemAfresh)
{
    QString published;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
    TemporaryFolder root(QStringLiteral("models-"));
    // The downloaded speech repository, where the manifest places it, and the detector beside it.
    const QString speech = root.filePath(QStringLiteral("models/nvidia/parakeet-tdt-0.6b-v3"));
    QDir().mkpath(QFileInfo(speech).absolutePath());
    ASSERT_TRUE(QFile::link(published + QStringLiteral("/Models/models/nvidia/parakeet-tdt-0.6b-v3"), speech));
    const QString detector = root.filePath(QStringLiteral("models/snakers4/silero-vad/silero_vad_op18_ifless.onnx"));
    QDir().mkpath(QFileInfo(detector).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZINDLE_TEST_DETECTOR), detector));
    writeFileAtomically(root.filePath(QStringLiteral("installed.json")),
        QJsonDocument(QJsonObject{{QStringLiteral("speechPath"), speech}, {QStringLiteral("tokenizerPath"), QString()},
                          {QStringLiteral("engine"), QStringLiteral("parakeet110")}})
            .toJson());

    LocalModels models(setupFor(root.path()));
    ASSERT_TRUE(models.isInstalled());
    EXPECT_EQ(models.speechName(), QStringLiteral("Parakeet 110M · English"));
    runTask(models.prepareSpeechOnly(), std::chrono::minutes(3));
    EXPECT_EQ(models.residentModelCount(), 1);
    // The model's own casing and closing mark vary with the audio around the words.
    const QString words = QStringLiteral("he was not an ill disposed young man");
    EXPECT_TRUE(runTask(models.transcribe(zindle::testing::readRecording(recording)), std::chrono::minutes(2))
            .toLower()
            .startsWith(words));

    models.setRetainingModels(false);
    EXPECT_EQ(models.residentModelCount(), 0);
    EXPECT_TRUE(runTask(models.transcribeBaseline(zindle::testing::readRecording(recording)), std::chrono::minutes(3))
            .toLower()
            .startsWith(words));
    EXPECT_EQ(models.residentModelCount(), 0);
}

TEST(LocalPack, TheInstalledEngineWarmsWithTheDetectorAndTranscribesRealSpeech)
{
    QString published;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
    QString chat;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(chat, QStringLiteral("chat"));
    TemporaryFolder root(QStringLiteral("models-"));
    const QString engine = root.filePath(QStringLiteral("models/kelvatra-labs/quomi"));
    QDir().mkpath(QFileInfo(engine).absolutePath());
    ASSERT_TRUE(QFile::link(published + QStringLiteral("/Models/models/kelvatra-labs/quomi"), engine));
    const QString detector = root.filePath(QStringLiteral("models/snakers4/silero-vad/silero_vad_op18_ifless.onnx"));
    QDir().mkpath(QFileInfo(detector).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZINDLE_TEST_DETECTOR), detector));
    writeFileAtomically(root.filePath(QStringLiteral("installed.json")),
        QJsonDocument(QJsonObject{{QStringLiteral("speechPath"), engine}, {QStringLiteral("tokenizerPath"), QString()},
                          {QStringLiteral("engine"), QStringLiteral("quomi")}})
            .toJson());

    LocalModels models(setupFor(root.path(), chat));
    ASSERT_TRUE(models.hasCompactPack());
    runTask(models.prepareSpeechOnly(), std::chrono::minutes(3));
    EXPECT_EQ(models.residentModelCount(), 1);
    EXPECT_EQ(runTask(models.transcribe(zindle::testing::readRecording(recording)), std::chrono::minutes(2)),
        QStringLiteral("He was not an ill disposed young man."));
}

TEST(LocalCleanup, TheSmallChatModelRepliesAndIsReleasedWhenNothingRetainsIt)
{
    QString chat;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(chat, QStringLiteral("chat"));
    TemporaryFolder root(QStringLiteral("models-"));
    LocalModels models(setupFor(root.path(), chat));
    EXPECT_TRUE(models.hasCleanupModel());

    const QString reply =
        runTask(models.clean(QStringLiteral("so um we meet at five on friday"),
                    QStringLiteral("You edit dictated text. Return only the edited text."), {.editing = false}),
            std::chrono::minutes(2));
    EXPECT_EQ(reply, reply.trimmed());
    EXPECT_EQ(models.residentModelCount(), 1);
    EXPECT_GT(models.memoryFigures().cleanupModelBytes, 0);

    models.setRetainingModels(false);
    EXPECT_EQ(models.residentModelCount(), 0);
    EXPECT_EQ(models.memoryFigures().cleanupModelBytes, 0);
}

} // namespace
