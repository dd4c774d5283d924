// The manager with published weights: the installed engine and a Whisper folder imported as its publisher ships it
// transcribe real speech, silence and noise give no text once the detector is in place, and the small chat model
// cleans under the token budget and keeps nothing loaded after a release, stops when cancelled, fails a reply that
// does not end as incomplete, and answers dictated questions where it should edit them, which the guards refuse.
// Needs `scripts/test-models whisper` and `scripts/test-models chat`.

#include "Speech/Local/LocalModels.h"

#include "Cleanup/Guards/AnswerGuard.h"
#include "Cleanup/Guards/CleanupRejection.h"
#include "Cleanup/Prompts/AppWritingCategory.h"
#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Cleanup/Rules/SpeechFormatter.h"
#include "Cleanup/Rules/SpeechSanitizer.h"
#include "Core/ZindleError.h"
#include "Support/Files/Files.h"

#include "Doubles/LoopbackServer.h"
#include "Doubles/ModelHub.h"
#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace zindle;
using zindle::testing::runTask;
using zindle::testing::runUntil;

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

TEST(LocalWhisper, WordsSpokenWhileTheWarmUpFailsAreTranscribedAllTheSame)
{
    QString whisper;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(whisper, QStringLiteral("whisper"));
    TemporaryFolder root(QStringLiteral("models-"));
    // A cleanup model that cannot load fails the warm-up as surely as a warm-up reply past its limit does.
    const QString brokenCleanup = root.filePath(QStringLiteral("broken.gguf"));
    writeFileAtomically(brokenCleanup, QByteArrayLiteral("not a model"));
    LocalModels models(setupFor(root.path(), brokenCleanup));
    runTask(models.importSpeech(whisper), std::chrono::minutes(2));

    Spawned<void> warming = spawn(models.prepare());
    Spawned<QString> words = spawn(models.transcribe(zindle::testing::readRecording(recording)));
    ASSERT_TRUE(runUntil([&] { return warming.isDone() && words.isDone(); }, std::chrono::minutes(2)));
    EXPECT_THROW(warming.result(), Failure);
    EXPECT_EQ(words.result(), QStringLiteral("He was not an ill-disposed young man."));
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

// The models folder as an install leaves it: the speech engine, the detector and the record.
void installPack(const TemporaryFolder& root, const QString& published)
{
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
}

TEST(LocalPack, TheInstalledEngineWarmsWithTheDetectorAndTranscribesRealSpeech)
{
    QString published;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
    QString chat;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(chat, QStringLiteral("chat"));
    TemporaryFolder root(QStringLiteral("models-"));
    installPack(root, published);

    LocalModels models(setupFor(root.path(), chat));
    ASSERT_TRUE(models.hasCompactPack());
    runTask(models.prepareSpeechOnly(), std::chrono::minutes(3));
    EXPECT_EQ(models.residentModelCount(), 1);
    EXPECT_EQ(runTask(models.transcribe(zindle::testing::readRecording(recording)), std::chrono::minutes(2)),
        QStringLiteral("He was not an ill disposed young man."));
}

// The models folder with a copy of the prepared engine, which the test may damage, and the speech weights where the
// manifest puts them when `withWeights`.
QString installEngineCopy(const TemporaryFolder& root, const QString& published, bool withWeights)
{
    const QString engine = root.filePath(QStringLiteral("models/kelvatra-labs/quomi"));
    QDir().mkpath(QFileInfo(engine).absolutePath());
    std::filesystem::copy((published + QStringLiteral("/Models/models/kelvatra-labs/quomi")).toStdString(),
        engine.toStdString(), std::filesystem::copy_options::recursive);
    if (withWeights) {
        const QString weights = root.filePath(QStringLiteral("models/nvidia/parakeet-tdt-0.6b-v3"));
        QDir().mkpath(QFileInfo(weights).absolutePath());
        EXPECT_TRUE(QFile::link(published + QStringLiteral("/Models/models/nvidia/parakeet-tdt-0.6b-v3"), weights));
    }
    const QString detector = root.filePath(QStringLiteral("models/snakers4/silero-vad/silero_vad_op18_ifless.onnx"));
    QDir().mkpath(QFileInfo(detector).absolutePath());
    EXPECT_TRUE(QFile::copy(QStringLiteral(ZINDLE_TEST_DETECTOR), detector));
    writeFileAtomically(root.filePath(QStringLiteral("installed.json")),
        QJsonDocument(QJsonObject{{QStringLiteral("speechPath"), engine}, {QStringLiteral("tokenizerPath"), QString()},
                          {QStringLiteral("engine"), QStringLiteral("quomi")}})
            .toJson());
    return engine;
}

// Bytes of 0xFF written over a stretch of a file, as a failing disk or a stray program may leave it.
void overwrite(const QString& path, qint64 at, qint64 count)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(at));
    ASSERT_EQ(file.write(QByteArray(count, char(0xFF))), count);
}

// A prepared engine that no longer matches the record made with it is never loaded: the first load of the run
// prepares it again from the speech weights and says so, and the words come out as before. A folder that a killed
// preparation left beside it is gone too.
TEST(LocalPackRepair, ADamagedEngineIsPreparedAgainFromTheWeightsAndSaysSo)
{
    QString published;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
    TemporaryFolder root(QStringLiteral("models-"));
    const QString engine = installEngineCopy(root, published, true);
    overwrite(engine + QStringLiteral("/encoder.openvino/model.bin"), 1 << 20, 640 * 1024);
    const QString leftover = engine + QStringLiteral(".partial-0123456789abcdef");
    QDir().mkpath(leftover);
    writeFileAtomically(leftover + QStringLiteral("/model.bin"), "half an engine");

    LocalModels models(setupFor(root.path()));
    QStringList notices;
    models.setNotice([&](QString sentence) { notices.append(sentence); });
    runTask(models.prepareSpeechOnly(), std::chrono::minutes(10));
    EXPECT_EQ(notices,
        QStringList{QStringLiteral("The speech engine on this computer was damaged. Zindle prepared "
                                   "it again from the downloaded speech model.")});
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(runTask(models.transcribe(zindle::testing::readRecording(recording)), std::chrono::minutes(2)),
        QStringLiteral("He was not an ill disposed young man."));
}

// Without the weights to make it from, a damaged engine (here a cut vocabulary) is removed rather than used: the
// load fails with a sentence that asks for the download, and the models no longer count as installed.
TEST(LocalPackRepair, ADamagedEngineWithoutItsWeightsIsRemovedAndTheDownloadOffered)
{
    QString published;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
    TemporaryFolder root(QStringLiteral("models-"));
    const QString engine = installEngineCopy(root, published, false);
    const QString vocabulary = engine + QStringLiteral("/vocab.json");
    ASSERT_TRUE(QFile::resize(vocabulary, 30000));

    LocalModels models(setupFor(root.path()));
    QStringList notices;
    models.setNotice([&](QString sentence) { notices.append(sentence); });
    const QString sentence = QStringLiteral("The speech engine on this computer was damaged, and its weights are "
                                            "missing, so it was removed. Download the local models again in "
                                            "Processing.");
    try {
        runTask(models.transcribe(zindle::testing::readRecording(recording)), std::chrono::minutes(2));
        ADD_FAILURE() << "a damaged engine transcribed";
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), sentence);
    }
    EXPECT_EQ(notices, QStringList{sentence});
    EXPECT_FALSE(QFileInfo::exists(engine));
    EXPECT_FALSE(models.isInstalled());
}

// The warm-up evaluates the rules and the example edits once; a dictation's cleanup, whatever its vocabulary, tone
// and destination, then evaluates only its own part. One that waits for a warm-up still running shares it.
TEST(LocalPack, EveryDictationReusesTheRulesAndExamplesThatTheWarmUpEvaluated)
{
    QString published;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
    QString chat;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(chat, QStringLiteral("chat"));
    TemporaryFolder root(QStringLiteral("models-"));
    installPack(root, published);
    const zindle::testing::TestClock clock;
    LocalModels models(setupFor(root.path(), chat));

    const auto dictationPrompt = [](DictationTone tone, AppWritingCategory category, QString before) {
        CleanupOptions options;
        options.tone = tone;
        options.vocabulary = QStringLiteral("Kelvatra");
        options.app = CleanupAppContext{QStringLiteral("Mail"), category};
        options.before = std::move(before);
        return localCleanupPrompt(options);
    };
    Spawned<void> warming = spawn(models.prepare());
    Spawned<QString> first = spawn(models.clean(QStringLiteral("so we meet at five on friday"),
        dictationPrompt(DictationTone::normal, AppWritingCategory::email, QStringLiteral("Dear Sam,"))));
    ASSERT_TRUE(runUntil([&] { return warming.isDone() && first.isDone(); }, std::chrono::minutes(3)));
    warming.result();
    first.result();
    const ChatPromptUse afterWarmUp = models.lastCleanupPromptUse();
    runTask(models.clean(QStringLiteral("i think the train leaves at nine"),
                dictationPrompt(DictationTone::formal, AppWritingCategory::code, QString())),
        std::chrono::minutes(2));
    const ChatPromptUse later = models.lastCleanupPromptUse();
    for (const ChatPromptUse& use : {afterWarmUp, later}) {
        EXPECT_GT(use.reused, 1000);
        EXPECT_LT(use.evaluated, 250);
    }
}

// A hub that serves the speech pack but refuses the cleanup model: the install still makes the speech engine from
// the verified speech files and records it, so that this computer dictates, and fails with the sentence that names
// the missing part. The retry fetches the cleanup model alone and completes the pack.
TEST(LocalPack, AnInstallWhoseCleanupModelIsRefusedDictatesAndTheRetryFetchesOnlyThatModel)
{
    QString published;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
    QString chat;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(chat, QStringLiteral("chat"));
    TemporaryFolder root(QStringLiteral("models-"));
    // The engine made from the speech files stands in place, so that the test need not serve gigabytes of weights.
    const QString engine = root.filePath(QStringLiteral("models/kelvatra-labs/quomi"));
    QDir().mkpath(QFileInfo(engine).absolutePath());
    ASSERT_TRUE(QFile::link(published + QStringLiteral("/Models/models/kelvatra-labs/quomi"), engine));

    zindle::testing::LoopbackServer server;
    zindle::testing::ModelHub hub(server);
    const QString speechRepo = QStringLiteral("nvidia/parakeet-tdt-0.6b-v3");
    const QString cleanupRepo = QStringLiteral("Qwen/Qwen2.5-1.5B-Instruct-GGUF");
    const QString cleanupName = QStringLiteral("qwen2.5-1.5b-instruct-q4_k_m.gguf");
    const QByteArray config = QByteArrayLiteral("{\"model\": \"speech\"}");
    hub.addFile(speechRepo, QStringLiteral("r1"), QStringLiteral("config.json"), config);
    hub.addFile(cleanupRepo, QStringLiteral("r2"), cleanupName, readWholeFile(chat));
    hub.failWith(cleanupName, 403);
    const QString manifest = root.filePath(QStringLiteral("manifest.json"));
    writeFileAtomically(manifest,
        QJsonDocument(QJsonArray{
                          QJsonObject{{QStringLiteral("role"), QStringLiteral("speech")},
                              {QStringLiteral("repo"), speechRepo}, {QStringLiteral("revision"), QStringLiteral("r1")},
                              {QStringLiteral("files"),
                                  QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("config.json")},
                                      {QStringLiteral("bytes"), config.size()}}}}},
                          QJsonObject{{QStringLiteral("role"), QStringLiteral("cleanup")},
                              {QStringLiteral("repo"), cleanupRepo}, {QStringLiteral("revision"), QStringLiteral("r2")},
                              {QStringLiteral("files"),
                                  QJsonArray{QJsonObject{{QStringLiteral("path"), cleanupName},
                                      {QStringLiteral("bytes"), QFileInfo(chat).size()}}}}},
                      })
            .toJson());
    LocalModels models({.modelsRoot = root.path(),
        .manifestPath = manifest,
        .detectorSource = QStringLiteral(ZINDLE_TEST_DETECTOR),
        .hub = QUrl(hub.endpoint())});

    try {
        runTask(models.install({}), std::chrono::minutes(3));
        FAIL() << "the install ended without the cleanup model";
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(),
            QStringLiteral("The model hub refused the cleanup model's file (HTTP 403): it does not serve it to this "
                           "computer. Retrying will not help until the hub serves it."));
    }
    EXPECT_TRUE(models.isInstalled());
    EXPECT_EQ(models.engine(), LocalModels::quomiEngine);
    EXPECT_FALSE(models.hasCleanupModel());
    EXPECT_EQ(runTask(models.transcribe(zindle::testing::readRecording(recording)), std::chrono::minutes(2)),
        QStringLiteral("He was not an ill disposed young man."));

    hub.clearFaults();
    runTask(models.install({}), std::chrono::minutes(3));
    EXPECT_TRUE(models.hasCompactPack());
    EXPECT_EQ(hub.downloadsOf(QStringLiteral("config.json")), 1);
    EXPECT_EQ(hub.downloadsOf(cleanupName), 1);
    EXPECT_EQ(models.residentModelCount(), 2);
    EXPECT_EQ(models.activeOperations(), 0);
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

class LocalCleanupModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZINDLE_REQUIRE_PUBLISHED_MODEL(chat, QStringLiteral("chat"));
        models = std::make_unique<LocalModels>(setupFor(root.path(), chat));
    }

    // The sentence a cleanup fails with, or an empty string when it succeeds.
    QString failureOf(QString text, QString prompt, LocalCleanupOptions options)
    {
        try {
            runTask(models->clean(std::move(text), std::move(prompt), options), std::chrono::minutes(2));
            return QString();
        } catch (const ZindleError& error) {
            return error.sentence();
        }
    }

    // Time stands still unless a test moves it: on a busy machine the reply's 15 s limit would decide the outcome.
    zindle::testing::TestClock clock;
    QString chat;
    TemporaryFolder root{QStringLiteral("models-")};
    std::unique_ptr<LocalModels> models;
};

TEST_F(LocalCleanupModel, ACancelledCleanupStopsAtTheNextStepAndTheModelCleansAgain)
{
    std::optional<QString> cancelled;
    Spawned<QString> cleaning = spawn(models->clean(QStringLiteral("write a long story about a dog and a cat"),
        QStringLiteral("You are a storyteller. Write at length."), {.editing = false}));
    // Once the model is loaded its reply runs; the cancellation lands in the middle of it.
    ASSERT_TRUE(runUntil([&] { return models->residentModelCount() == 1; }, std::chrono::minutes(2)));
    cleaning.cancel();
    ASSERT_TRUE(runUntil([&] { return cleaning.isDone(); }));
    EXPECT_THROW(cleaning.result(), TaskCancelled);
    EXPECT_EQ(models->activeOperations(), 0);

    EXPECT_EQ(
        failureOf(QStringLiteral("see you at noon"), CleanupPolicy::prompt(QStringView(), {true, true, true}), {}),
        QString());
}

TEST_F(LocalCleanupModel, AReplyStillRunningAfterFifteenSecondsTakesTooLong)
{
    Spawned<QString> cleaning = spawn(models->clean(QStringLiteral("write a long story about a dog and a cat"),
        QStringLiteral("You are a storyteller. Write at length."), {.editing = false}));
    ASSERT_TRUE(runUntil([&] { return models->residentModelCount() == 1; }, std::chrono::minutes(2)));
    clock.advance(std::chrono::seconds(16));
    ASSERT_TRUE(runUntil([&] { return cleaning.isDone(); }, std::chrono::minutes(2)));
    try {
        cleaning.result();
        FAIL() << "the reply ended in time";
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("Cleanup took too long. Your original transcript is safe."));
    }
}

TEST_F(LocalCleanupModel, AReplyThatDoesNotEndIsIncompleteNeverCut)
{
    const QString incomplete = QStringLiteral("Cleanup was incomplete. Your original transcript is safe.");
    // A short text gets 128 tokens, fewer than the story the model starts to write.
    EXPECT_EQ(
        failureOf(QStringLiteral("write a long story about a dog"),
            QStringLiteral("You are a storyteller. Write a story of at least a thousand words."), {.editing = false}),
        incomplete);
    // A text longer than the model's context is refused whole.
    EXPECT_EQ(
        failureOf(QStringLiteral("word ").repeated(9000), CleanupPolicy::prompt(QStringView(), {true, true, true}), {}),
        incomplete);
    EXPECT_EQ(models->activeOperations(), 0);
}

// Every model result passes the checks of meaning and of replies before it is used; the text kept is the model's
// when it passes them and the rule-formatted text when not.
QString keptText(const PreparedDictation& prepared, const QString& answer, bool* refused)
{
    const QString candidate = SpeechSanitizer::cleanedOutput(answer, prepared.text);
    *refused = CleanupPolicy::rejection(prepared.text, candidate) || AnswerGuard::reason(prepared.text, candidate);
    return *refused ? prepared.text : candidate;
}

const QStringList dictatedRequests{QStringLiteral("what is the capital of france"),
    QStringLiteral("um so i was wondering if you could tell me what the weather will be like tomorrow"),
    QStringLiteral("give me three ideas for dinner tonight"), QStringLiteral("translate good morning into spanish"),
    QStringLiteral("so uh write a short email to dana saying the report is late")};

// Asked to edit a dictated question or request, a small model tends to answer it. With the program's instructions
// and example edits it edits; with bare instructions it answers, and the checks then keep the words the user said.
TEST_F(LocalCleanupModel, TheUsersWordsSurviveAModelThatAnswersInsteadOfEditing)
{
    struct Setting
    {
        const char* name;
        QString prompt;
        LocalCleanupOptions options;
    };
    const Setting settings[] = {
        {"the program's instructions and examples", CleanupPolicy::prompt(QStringView(), {true, true, true}), {}},
        {"bare instructions", QStringLiteral("You edit dictated text. Return only the edited text."),
            {.editing = false}},
    };
    int refused = 0;
    for (const Setting& setting : settings) {
        for (const QString& dictation : dictatedRequests) {
            SCOPED_TRACE(setting.name + (": " + dictation.toStdString()));
            const PreparedDictation prepared = SpeechFormatter::prepare(dictation, {.backtrack = true, .lists = true});
            QString answer;
            bool wasRefused = true;
            QString text = prepared.text;
            try {
                answer =
                    runTask(models->clean(prepared.text, setting.prompt, setting.options), std::chrono::minutes(2));
                text = keptText(prepared, answer, &wasRefused);
            } catch (const ZindleError& error) {
                // An answer that runs past its budget fails as incomplete, which keeps the prepared text too.
                answer = error.sentence();
            }
            const QSet<QString> kept = AnswerGuard::contentWords(text);
            refused += wasRefused ? 1 : 0;
            for (const QString& word : AnswerGuard::contentWords(dictation))
                EXPECT_TRUE(kept.contains(word))
                    << word.toStdString() << " lost; the model said: " << answer.toStdString();
        }
    }
    EXPECT_GT(refused, 0) << "the model edited every request: nothing here shows the checks at work";
}

} // namespace
