// The real program on the headless desktop with no network to speak of: the local model pack in its data root, every
// service address pointing at a closed port, a GTK editor in front, Alt held while a recorded human voice plays into
// the virtual microphone. The local recogniser's sentence must stand in the editor, finished on this computer (a
// sentence that the rules end cleanly needs no model; the small chat model is warmed for those that do), and noise
// alone must type nothing.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Storage/AppPaths.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"

#include "Desktop/ZindleDesktop.h"
#include "Desktop/ZindleProgram.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/ModelHub.h"
#include "Doubles/PublishedModels.h"
#include "Doubles/RunLoop.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

const QString recordings = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");
const QString sentenceRecording = recordings + QStringLiteral("sense_and_sensibility_01_austen_64kb-0880.wav");
// The recogniser ends the sentence cleanly, so the dictation policy keeps the rules' text. Heard through the
// microphone, the compound has come both with and without its hyphen; either is the sentence.
const QStringList sentences{
    QStringLiteral("He was not an ill disposed young man."), QStringLiteral("He was not an ill-disposed young man.")};

// A file of the program's own data, which an install and the build tree both keep in share/zindle beside bin/.
QString programData(const QString& name)
{
    return QFileInfo(zindleProgram()).dir().filePath(QStringLiteral("../share/zindle/") + name);
}

void link(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

class OfflineDesktop : public ZindleDesktop
{
protected:
    void SetUp() override
    {
        ZINDLE_REQUIRE_PUBLISHED_MODEL(speechModels, QStringLiteral("speech"));
        ZINDLE_REQUIRE_PUBLISHED_MODEL(chatModel, QStringLiteral("chat"));
        ZindleDesktop::SetUp();
        if (HasFatalFailure())
            return;

        // Each test starts the program afresh, on a data root and settings of its own.
        QDir(AppPaths::root()).removeRecursively();
        QDir(AppPaths::settingsFolder()).removeRecursively();
        writeSettings();
    }

    // The detector copied from the program's data, and the record naming `engine` as the installed speech engine.
    void recordEngine(const QString& engine)
    {
        const QString models = AppPaths::modelsFolder();
        const QString detector = models + QStringLiteral("/models/snakers4/silero-vad/silero_vad_op18_ifless.onnx");
        QDir().mkpath(QFileInfo(detector).absolutePath());
        EXPECT_TRUE(QFile::copy(programData(QStringLiteral("silero_vad_op18_ifless.onnx")), detector));
        writeFileAtomically(models + QStringLiteral("/installed.json"),
            QJsonDocument(
                QJsonObject{{u"speechPath"_s, engine}, {u"tokenizerPath"_s, QString()}, {u"engine"_s, u"quomi"_s}})
                .toJson());
    }

    // The data root as an install leaves it: the prepared engine, the detector copied from the program's data, the
    // record naming the engine, and the cleanup file where the manifest puts it. That file is the small chat model:
    // the pack's own cannot be downloaded for tests.
    void installPack()
    {
        const QString models = AppPaths::modelsFolder();
        const QString engine = models + QStringLiteral("/models/kelvatra-labs/quomi");
        link(speechModels + QStringLiteral("/Models/models/kelvatra-labs/quomi"), engine);
        cleanupFile =
            models + QStringLiteral("/models/Qwen/Qwen2.5-1.5B-Instruct-GGUF/qwen2.5-1.5b-instruct-q4_k_m.gguf");
        link(chatModel, cleanupFile);
        recordEngine(engine);
    }

    // The data root with a copy of the prepared engine, which the test may damage, the detector and the record, and
    // with `withWeights` the speech weights the engine is made from; no cleanup model. The engine's folder.
    QString installEngineCopy(bool withWeights)
    {
        const QString models = AppPaths::modelsFolder();
        const QString engine = models + QStringLiteral("/models/kelvatra-labs/quomi");
        QDir().mkpath(QFileInfo(engine).absolutePath());
        std::filesystem::copy((speechModels + QStringLiteral("/Models/models/kelvatra-labs/quomi")).toStdString(),
            engine.toStdString(), std::filesystem::copy_options::recursive);
        if (withWeights)
            link(speechModels + QStringLiteral("/Models/models/nvidia/parakeet-tdt-0.6b-v3"),
                models + QStringLiteral("/models/nvidia/parakeet-tdt-0.6b-v3"));
        recordEngine(engine);
        return engine;
    }

    void writeSettings()
    {
        SettingsFile settings(SettingsFile::standardPath());
        settings.setString(QLatin1StringView("mode"), QStringLiteral("local"));
        for (const char* service :
            {"endpoint.openrouter", "endpoint.openai", "endpoint.elevenlabs", "endpoint.deepgram", "endpoint.modelHub"})
            settings.setString(QLatin1StringView(service), QStringLiteral("http://127.0.0.1:%1").arg(refusing.port()));
        settings.setBoolean(QLatin1StringView("soundEnabled"), false);
    }

    // Whether the running program has `file` mapped into its memory, as a loaded model's weights are.
    bool programMaps(const QString& file) const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(zindle.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFileInfo(file).canonicalFilePath().toUtf8());
    }

    // How many threads of the running program bear `name`: the chat model's worker, and once it computes, the
    // threads it computes on.
    int programThreadsNamed(const QByteArray& name) const
    {
        int count = 0;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(zindle.processId()));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
                ++count;
        }
        return count;
    }

    // The running program's resident memory, which the loaded speech engine's weights take.
    qint64 programResidentBytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(zindle.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return 0;
    }

    // Where every service is: a port held by this test that refuses each connection, so no other test's server
    // can take it while the program runs.
    RefusingPort refusing;
    QString speechModels;
    QString chatModel;
    QString cleanupFile;
};

TEST_F(OfflineDesktop, ARecordedSentenceIsTypedFromTheLocalModelsAndNoiseTypesNothing)
{
    installPack();
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();

    // The program warms its models as soon as it starts; words spoken meanwhile wait for that warm-up.
    dictate(sentenceRecording);
    const QString sentence = valueOnceItShowsOneOf(field, sentences);
    EXPECT_TRUE(sentences.contains(sentence)) << sentence.toStdString() << "\n" << output.toStdString();
    EXPECT_TRUE(programMaps(cleanupFile)) << "the local cleanup model was never loaded";

    const QString noise = folder.filePath(QStringLiteral("noise.wav"));
    ASSERT_TRUE(run(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-b"),
            QStringLiteral("16"), noise, QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("whitenoise"),
            QStringLiteral("vol"), QStringLiteral("0.05")}));
    const qsizetype since = output.size();
    dictate(noise);
    EXPECT_TRUE(awaitOutput(u"Dictation phase: complete", since)) << output.toStdString();
    EXPECT_EQ(runTask(field->value()), sentence);
    stopZindle();
}

// The program starts warming the cleanup model as soon as it starts; a quit in the middle of that must end it as
// any other quit does, not with a crash in the model runtime as the process exits.
TEST_F(OfflineDesktop, QuittingWhileTheCleanupModelWarmsUpEndsNormally)
{
    installPack();
    startZindle();
    ASSERT_TRUE(runUntil([&] { return programMaps(cleanupFile); }, 2min)) << output.toStdString();
    ASSERT_TRUE(runUntil([&] { return programThreadsNamed("Chat model") > 1; }, 2min))
        << "the cleanup model never computed";
    stopZindle();
}

// The folder that `scripts/test-models speech` prints is an installation as it stands: with its models folder as the
// program's own, and no cleanup model, the program dictates on this computer.
TEST_F(OfflineDesktop, TheTestModelsFolderIsAnInstallationThatDictates)
{
    QDir().mkpath(AppPaths::root());
    link(speechModels + QStringLiteral("/Models"), AppPaths::modelsFolder());
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();
    dictate(sentenceRecording);
    const QString sentence = valueOnceItShowsOneOf(field, sentences);
    EXPECT_TRUE(sentences.contains(sentence)) << sentence.toStdString() << "\n" << output.toStdString();
    stopZindle();
}

// A start with the speech engine and no cleanup model loads the engine at once, before any dictation; and the
// engine's weights are then the program's own: a prepared encoder cut short while it runs does not end it, and the
// next hold is typed.
TEST_F(OfflineDesktop, TheEngineLoadsAtStartWithoutTheCleanupModelAndACutEngineFileDoesNotEndTheProgram)
{
    const QString engine = installEngineCopy(false);
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();
    ASSERT_TRUE(awaitOutput(u"Local models warmed")) << output.toStdString();
    const qint64 encoderBytes = QFileInfo(engine + QStringLiteral("/encoder.openvino/model.bin")).size();
    EXPECT_GT(programResidentBytes(), encoderBytes) << "nothing was loaded at start";

    ASSERT_TRUE(QFile::resize(engine + QStringLiteral("/encoder.openvino/model.bin"), 4096));
    dictate(sentenceRecording);
    const QString sentence = valueOnceItShowsOneOf(field, sentences);
    EXPECT_TRUE(sentences.contains(sentence)) << sentence.toStdString() << "\n" << output.toStdString();
    EXPECT_EQ(zindle.state(), QProcess::Running);
    stopZindle();
}

// Bytes of 0xFF over a stretch of the prepared encoder's weights, as a failing disk may leave them: the next start
// finds the engine unlike its record, prepares it again from the downloaded weights before anything uses it, and
// says so; the hold types the sentence, not what damaged weights make of it.
TEST_F(OfflineDesktop, ADamagedEngineIsPreparedAgainAtStartAndTheDictationIsRight)
{
    const QString engine = installEngineCopy(true);
    QFile encoder(engine + QStringLiteral("/encoder.openvino/model.bin"));
    ASSERT_TRUE(encoder.open(QIODevice::ReadWrite) && encoder.seek(1 << 20));
    ASSERT_EQ(encoder.write(QByteArray(640 * 1024, char(0xFF))), 640 * 1024);
    encoder.close();

    startZindle();
    const QString notice = QStringLiteral(
        "The speech engine on this computer was damaged. Zindle prepared it again from the downloaded speech model.");
    // The window's banner, which assistive technology hears as "Message" and then the sentence.
    const auto banner = [&] {
        const ElementRef message = shownElement(accessibility, zindle.processId(), QStringLiteral("Message"));
        return message ? runTask(message->description()).value_or(QString()) : QString();
    };
    EXPECT_TRUE(runUntil([&] { return banner() == notice; }, 2min)) << "the window says: " << banner().toStdString();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();
    dictate(sentenceRecording);
    const QString sentence = valueOnceItShowsOneOf(field, sentences);
    EXPECT_TRUE(sentences.contains(sentence)) << sentence.toStdString() << "\n" << output.toStdString();
    stopZindle();
}

// A first start with the speech files complete from an earlier try, and a hub that serves the cleanup model's file
// as the test's `fault` plays it.
class HalfFailedInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZINDLE_REQUIRE_PUBLISHED_MODEL(speechModels, QStringLiteral("speech"));
        QDir(AppPaths::root()).removeRecursively();
        QDir(AppPaths::settingsFolder()).removeRecursively();
        const QString models = AppPaths::modelsFolder();
        for (const char* repository : {"nvidia/parakeet-tdt-0.6b-v3", "kelvatra-labs/quomi"}) {
            const QString folder = QStringLiteral("/models/") + QLatin1StringView(repository);
            link(speechModels + QStringLiteral("/Models") + folder, models + folder);
        }
        hub.addFile(QStringLiteral("Qwen/Qwen2.5-1.5B-Instruct-GGUF"),
            QStringLiteral("91cad51170dc346986eccefdc2dd33a9da36ead9"), cleanupFile, QByteArrayLiteral("refused"));
        SettingsFile(SettingsFile::standardPath()).setString(QLatin1StringView("endpoint.modelHub"), hub.endpoint());
        ASSERT_TRUE(accessibility.isAvailable());
    }

    // Starts the program and walks the sheet to the download, on this computer.
    std::unique_ptr<ZindleProgram> downloadFromTheSheet()
    {
        auto zindle = std::make_unique<ZindleProgram>(accessibility);
        EXPECT_TRUE(zindle->press(QStringLiteral("Continue")));
        EXPECT_TRUE(zindle->press(QStringLiteral("Continue")));
        EXPECT_TRUE(zindle->press(QStringLiteral("On this computer")));
        EXPECT_TRUE(zindle->press(QStringLiteral("Continue")));
        EXPECT_TRUE(zindle->press(QStringLiteral("Download models")));
        return zindle;
    }

    QString speechModels;
    LoopbackServer server;
    ModelHub hub{server};
    const QString cleanupFile = QStringLiteral("qwen2.5-1.5b-instruct-q4_k_m.gguf");
    AtSpiAccessibility accessibility;
};

// The hub refuses the cleanup model's file. The sheet says so and what still works, no longer that the download
// was interrupted, and ends ready to dictate; Home agrees.
TEST_F(HalfFailedInstall, TheSheetSaysWhatIsMissingAndWhatWorksAndEndsReadyToDictate)
{
    hub.failWith(cleanupFile, 403);
    const std::unique_ptr<ZindleProgram> zindle = downloadFromTheSheet();
    EXPECT_NE(zindle->element(QStringLiteral("The model hub refused the cleanup model's file (HTTP 403): it does not "
                                             "serve it to this computer. Retrying will not help until the hub serves "
                                             "it. Speech recognition is installed: dictation works on this computer, "
                                             "with natural cleanup off until the cleanup model is downloaded.")),
        nullptr);
    EXPECT_EQ(zindle->now(QStringLiteral("Download interrupted. You can retry.")), nullptr)
        << "nothing was interrupted: the hub refused the file";
    ASSERT_TRUE(zindle->press(QStringLiteral("Continue")));
    EXPECT_NE(zindle->element(QStringLiteral("You're ready.")), nullptr);
    ASSERT_TRUE(zindle->press(QStringLiteral("Start dictating")));
    EXPECT_NE(zindle->element(QStringLiteral("Ready when you are")), nullptr);
}

// The hub sends the cleanup model's headers and then nothing. The sheet names the part that waits, and the download
// gives up after its bound and says so, rather than leaving the bar where it stood.
TEST_F(HalfFailedInstall, AStalledDownloadEndsWithASentenceThatSaysSo)
{
    hub.stall(cleanupFile);
    const std::unique_ptr<ZindleProgram> zindle = downloadFromTheSheet();
    EXPECT_NE(zindle->element(QStringLiteral("Downloading cleanup model")), nullptr)
        << "the sheet does not say which part waits";
    EXPECT_NE(zindle->element(QStringLiteral("The connection to 127.0.0.1 stalled: nothing arrived for 30 seconds. "
                                             "The cleanup model's download stopped; what arrived is kept, and the "
                                             "next download continues from there. Speech recognition is installed: "
                                             "dictation works on this computer, with natural cleanup off until the "
                                             "cleanup model is downloaded.")),
        nullptr);
    EXPECT_EQ(hub.downloadsOf(cleanupFile), 1);
}

} // namespace
