// The manager's files without model weights: the installed record and what it says is installed, the names, the
// import's checks, and a failed install that leaves the earlier installation as it was.

#include "Speech/Local/LocalModels.h"

#include "Core/ZindleError.h"
#include "Support/Files/Files.h"
#include "Support/Files/ProgramFiles.h"

#include "Doubles/RunLoop.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>

#include <optional>

#include <gtest/gtest.h>

using namespace zindle;
using zindle::testing::runTask;
using zindle::testing::runUntil;

namespace {

class LocalModelFiles : public ::testing::Test
{
protected:
    void touch(const QString& relative)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFileAtomically(path, "x");
    }
    void record(const QByteArray& json) { writeFileAtomically(root.filePath(QStringLiteral("installed.json")), json); }
    QByteArray engineRecord() const
    {
        return "{\"speechPath\":\"" + root.filePath(QStringLiteral("models/kelvatra-labs/quomi")).toUtf8() +
            "\",\"tokenizerPath\":\"\",\"engine\":\"quomi\"}";
    }
    void completeEngine()
    {
        for (const char* entry : {"encoder.openvino/model.xml", "decoder.openvino/model.xml", "mel.openvino/model.xml",
                 "meta.json", "vocab.json", "embedding.f16"})
            touch(QStringLiteral("models/kelvatra-labs/quomi/") + QLatin1String(entry));
    }

    TemporaryFolder root{QStringLiteral("models-")};
    LocalModels models{{.modelsRoot = root.path(),
        .manifestPath = qEnvironmentVariable("ZINDLE_SOURCE_DIR") + QStringLiteral("/Resources/LocalModelPack.json"),
        .hub = QUrl(QStringLiteral("http://127.0.0.1:9"))}};
};

TEST_F(LocalModelFiles, WithoutARecordNothingIsInstalled)
{
    EXPECT_FALSE(models.isInstalled());
    EXPECT_EQ(models.engine(), LocalModels::whisperEngine);
    EXPECT_EQ(models.speechName(), QStringLiteral("WhisperRunner · imported / legacy"));
    record("not json");
    EXPECT_FALSE(models.isInstalled());
}

TEST_F(LocalModelFiles, AWhisperRecordNeedsItsFolderAndTokenizer)
{
    const QString folder = root.filePath(QStringLiteral("Imported-A"));
    touch(QStringLiteral("Imported-A/model.safetensors"));
    record("{\"speechPath\":\"" + folder.toUtf8() + "\",\"tokenizerPath\":\"" + folder.toUtf8() + "\"}");
    EXPECT_FALSE(models.isInstalled());
    touch(QStringLiteral("Imported-A/tokenizer.json"));
    EXPECT_TRUE(models.isInstalled());
    record("{\"speechPath\":\"" + folder.toUtf8() + "\",\"tokenizerPath\":\"" + folder.toUtf8() +
        "\",\"engine\":\"something else\"}");
    EXPECT_TRUE(models.isInstalled());
    EXPECT_EQ(models.engine(), LocalModels::whisperEngine);
    EXPECT_FALSE(models.hasCompactPack());
}

TEST_F(LocalModelFiles, TheCompactPackNeedsTheEngineTheCleanupModelAndTheDetector)
{
    record(engineRecord());
    completeEngine();
    EXPECT_TRUE(models.isInstalled());
    EXPECT_EQ(models.speechName(), QStringLiteral("Quomi · local speech"));
    EXPECT_FALSE(models.hasCompactPack());
    touch(QStringLiteral("models/Qwen/Qwen2.5-1.5B-Instruct-GGUF/qwen2.5-1.5b-instruct-q4_k_m.gguf"));
    EXPECT_TRUE(models.hasCleanupModel());
    EXPECT_FALSE(models.hasCompactPack());
    touch(QStringLiteral("models/snakers4/silero-vad/silero_vad_op18_ifless.onnx"));
    EXPECT_TRUE(models.hasCompactPack());

    // An engine with one file gone is not installed, and the pack is then offered again.
    QFile::remove(root.filePath(QStringLiteral("models/kelvatra-labs/quomi/embedding.f16")));
    EXPECT_FALSE(models.isInstalled());
    EXPECT_FALSE(models.hasCompactPack());
}

// What an install still needs is what is not yet on disk: with the engine in place, the cleanup model less what its
// partial file holds; the speech weights count only while the engine is not there.
TEST_F(LocalModelFiles, WhatIsLeftToDownloadLeavesOutWhatIsOnDisk)
{
    const std::int64_t speechBytes = 2'509'472'625;
    const std::int64_t cleanupBytes = 1'117'320'736;
    EXPECT_EQ(models.bytesToDownload(), speechBytes + cleanupBytes);
    record(engineRecord());
    completeEngine();
    touch(QStringLiteral("models/snakers4/silero-vad/silero_vad_op18_ifless.onnx"));
    EXPECT_EQ(models.bytesToDownload(), cleanupBytes);
    const QString part =
        root.filePath(QStringLiteral("models/Qwen/Qwen2.5-1.5B-Instruct-GGUF/qwen2.5-1.5b-instruct-q4_k_m.gguf.part"));
    QDir().mkpath(QFileInfo(part).absolutePath());
    writeFileAtomically(part, QByteArray(1000, 'q'));
    EXPECT_EQ(models.bytesToDownload(), cleanupBytes - 1000);
}

// An engine that the record names outside the models root, and that does not match a record of its own, is not
// used and not touched: only an edited record names such a folder.
TEST_F(LocalModelFiles, AnEngineOutsideTheModelsRootIsNeverRemoved)
{
    TemporaryFolder elsewhere(QStringLiteral("engine-"));
    for (const char* entry : {"encoder.openvino/model.xml", "decoder.openvino/model.xml", "mel.openvino/model.xml",
             "meta.json", "vocab.json", "embedding.f16"}) {
        const QString file = elsewhere.filePath(QLatin1String(entry));
        QDir().mkpath(QFileInfo(file).absolutePath());
        writeFileAtomically(file, "x");
    }
    record("{\"speechPath\":\"" + elsewhere.path().toUtf8() + "\",\"tokenizerPath\":\"\",\"engine\":\"quomi\"}");
    touch(QStringLiteral("models/snakers4/silero-vad/silero_vad_op18_ifless.onnx"));
    ASSERT_TRUE(models.isInstalled());
    try {
        runTask(models.prepareSpeechOnly());
        ADD_FAILURE() << "an engine unlike its record was loaded";
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(),
            QStringLiteral("The speech engine at %1 does not match the record made with it. "
                           "Download the local models in Processing.")
                .arg(elsewhere.path()));
    }
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("meta.json"))));
}

TEST_F(LocalModelFiles, ABatchRecordIsHonouredWithItsOwnName)
{
    for (const char* entry : {"config.json", "model.safetensors", "tokenizer.json"})
        touch(QStringLiteral("batch/") + QLatin1String(entry));
    record("{\"speechPath\":\"" + root.filePath(QStringLiteral("batch")).toUtf8() +
        "\",\"tokenizerPath\":\"\",\"engine\":\"parakeet110\"}");
    EXPECT_TRUE(models.isInstalled());
    EXPECT_EQ(models.speechName(), QStringLiteral("Parakeet 110M · English"));
}

TEST_F(LocalModelFiles, AnImportWithoutThePublishersFilesIsRefusedBeforeAnythingIsCopied)
{
    TemporaryFolder chosen(QStringLiteral("chosen-"));
    writeFileAtomically(chosen.filePath(QStringLiteral("model.gguf")), "GGUF");
    record(engineRecord());
    try {
        runTask(models.importSpeech(chosen.path()));
        ADD_FAILURE() << "the import passed";
    } catch (const ZindleError& error) {
        EXPECT_TRUE(error.sentence().contains(QLatin1String("config.json, model.safetensors, tokenizer.json and "
                                                            "tokenizer_config.json")));
    }
    EXPECT_EQ(QDir(root.path()).entryList({QStringLiteral("Imported-*")}, QDir::Dirs).size(), 0);
    EXPECT_EQ(readWholeFile(root.filePath(QStringLiteral("installed.json"))), engineRecord());
    EXPECT_EQ(models.activeOperations(), 0);
}

TEST_F(LocalModelFiles, AnImportThatDoesNotLoadRemovesItsCopyAndKeepsTheEarlierInstallation)
{
    TemporaryFolder chosen(QStringLiteral("chosen-"));
    for (const char* entry : {"config.json", "model.safetensors", "tokenizer.json", "tokenizer_config.json"})
        writeFileAtomically(chosen.filePath(QLatin1String(entry)), "truncated");
    record(engineRecord());
    EXPECT_THROW(runTask(models.importSpeech(chosen.path())), Failure);
    EXPECT_EQ(QDir(root.path()).entryList({QStringLiteral("Imported-*")}, QDir::Dirs).size(), 0);
    EXPECT_EQ(readWholeFile(root.filePath(QStringLiteral("installed.json"))), engineRecord());
}

TEST_F(LocalModelFiles, AnInstallWithoutNetworkFailsWithASentenceAndLeavesTheRecord)
{
    record(engineRecord());
    try {
        runTask(models.install({}));
        ADD_FAILURE() << "the install passed";
    } catch (const Failure& failure) {
        EXPECT_FALSE(failure.sentence().isEmpty());
    }
    EXPECT_EQ(readWholeFile(root.filePath(QStringLiteral("installed.json"))), engineRecord());
    EXPECT_EQ(models.activeOperations(), 0);
}

TEST_F(LocalModelFiles, WithoutASpeechFolderTranscriptionAsksForTheDownload)
{
    try {
        runTask(models.transcribe(std::vector<float>(16000, 0.0f)));
        ADD_FAILURE() << "the transcription passed";
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("Download the local models in Processing first."));
    }
    EXPECT_EQ(models.activeOperations(), 0);
}

TEST_F(LocalModelFiles, PreparationWithoutTheCleanupModelDoesNothing)
{
    record(engineRecord());
    completeEngine();
    runTask(models.prepare());
    EXPECT_EQ(models.residentModelCount(), 0);
    EXPECT_EQ(models.activeOperations(), 0);
}

TEST_F(LocalModelFiles, ThePagesFiguresComeFromTheManifest)
{
    const LocalModels::PackFigures figures = models.packFigures();
    EXPECT_NEAR(double(figures.downloadBytes) / 1e9, 3.6, 0.05);
    EXPECT_GT(models.memoryFigures().residentBytes, 0);
}

// A manager may go while the preparation it shares among its callers is in flight: the preparation keeps what it
// uses, and touches nothing of another manager made in the same place afterwards. The engine's files are not real,
// so the preparation ends with an error once its check has run, or is cancelled in it as its manager goes.
TEST_F(LocalModelFiles, AManagerMayGoWhileItsPreparationIsInFlight)
{
    record(engineRecord());
    completeEngine();
    const LocalModelsSetup setup{.modelsRoot = root.path(), .hub = QUrl(QStringLiteral("http://127.0.0.1:9"))};
    std::optional<LocalModels> manager(std::in_place, setup);
    const Spawned<void> caller = spawn(manager->prepareSpeechOnly());
    // In flight from the turn that starts it until the worker's failed load comes back, which can be within one of
    // runUntil's waits, so the turns are looked at one by one.
    for (int turn = 0; turn < 100 && manager->activeOperations() == 0; ++turn)
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
    ASSERT_GT(manager->activeOperations(), 0);
    manager.reset();
    manager.emplace(setup);

    ASSERT_TRUE(runUntil([&] { return caller.isDone(); }));
    EXPECT_ANY_THROW(caller.result());
    EXPECT_EQ(manager->activeOperations(), 0);
    EXPECT_EQ(manager->residentModelCount(), 0);
    EXPECT_TRUE(manager->retainModels());
}

// A manager told nothing of the program's data finds the manifest and the detector beside the running program, as
// an installed one does, and installs that detector.
TEST(LocalModelProgramData, TheManifestAndTheDetectorAreFoundBesideTheProgram)
{
    TemporaryFolder root(QStringLiteral("models-"));
    LocalModels models({.modelsRoot = root.path(), .hub = QUrl(QStringLiteral("http://127.0.0.1:9"))});
    EXPECT_EQ(models.packFigures().downloadBytes, 3'626'793'361);
    EXPECT_TRUE(QFileInfo(ProgramFiles::data(QStringLiteral("silero_vad_op18_ifless.onnx"))).isFile());
    EXPECT_TRUE(QDir(ProgramFiles::libraryFolder()).exists());
}

} // namespace
