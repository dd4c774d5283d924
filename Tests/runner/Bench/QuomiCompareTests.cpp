/*
 * Runs the built program as a separate process on a scripted model and judges it by its exit
 * status, its standard error and its JSON report. Each test first points the settings at a folder
 * of its own, because the child process takes its environment when it starts. Model, audio and
 * report paths then go in as arguments, and one test also serves the model's files from a loopback
 * hub. That hub lives on the test's own thread, so waiting for the program must keep the event
 * loop turning.
 */
#include "ScriptedModel.h"

#include "AudioIO/AudioIO.h"
#include "Quomi/Configuration.h"
#include "Storage/SettingsFile.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/ModelHub.h"
#include "Doubles/RunLoop.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace QuomiModel = kvt::QuomiModel;
using kvt::testing::ScriptedModel;

namespace {

struct Outcome
{
    // The exit code, or -1 after a crash, so that a crash never passes for success.
    int status;
    QByteArray error;
};

// The app's settings that the program reads: a folder of its own for each test, so that the user's never count.
class ProgramSettings
{
public:
    ProgramSettings() : previous_(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", folder_.path().toUtf8()); }
    ~ProgramSettings() { qputenv("XDG_CONFIG_HOME", previous_); }

    // The path is asked for at each call, after the constructor has set the variable. Every run is
    // a new process, so a hub named between two runs counts from the next one.
    void setModelHub(const QString& origin)
    {
        zindle::SettingsFile(zindle::SettingsFile::standardPath())
            .setString(QLatin1StringView("endpoint.modelHub"), origin);
    }

private:
    QByteArray previous_;
    zindle::TemporaryFolder folder_{QStringLiteral("quomi-compare-settings-")};
};

// Runs the program while this thread's loopback servers answer it.
Outcome quomiCompare(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUOMI_COMPARE), arguments);
    // A blocking waitForFinished would stop this thread's event loop, and with it the loopback
    // servers that the program may be waiting for.
    EXPECT_TRUE(
        zindle::testing::runUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
}

// Serves every file of a model folder as the engine's repository at its revision.
void publish(zindle::testing::ModelHub& hub, const QString& folder)
{
    // Subfolders are walked too, and the path relative to the folder becomes the name in the
    // repository, so a nested file keeps its place when it is downloaded.
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        hub.addFile(
            QuomiModel::repo, QuomiModel::revision, QDir(folder).relativeFilePath(path), zindle::readWholeFile(path));
    }
}

} // namespace

TEST(QuomiCompare, writesTheReportOfOneFile)
{
    ProgramSettings settings;
    ScriptedModel model;
    zindle::TemporaryFolder folder(QStringLiteral("quomi-compare-"));
    const auto script = ScriptedModel::script(6);
    const QString audio = folder.filePath(QStringLiteral("recording.wav"));
    kvt::AudioIO::writeWAV(ScriptedModel::audio(script, 4.5), 16000, 1, audio);
    const QString report = folder.filePath(QStringLiteral("result.json"));
    const Outcome run = quomiCompare({model.path(), audio, report});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    EXPECT_TRUE(run.error.isEmpty());
    const zindle::JsonReader result(zindle::parseJsonObject(zindle::readWholeFile(report)));
    EXPECT_EQ(result.string(QLatin1StringView("raw")), ScriptedModel::transcript(script));
    EXPECT_GT(result.number(QLatin1StringView("speechSeconds")), 0);
    EXPECT_GT(result.number(QLatin1StringView("loadSeconds")), 0);
    // Exactly the three keys read above: another key in the report needs a change here.
    EXPECT_EQ(result.object().size(), 3);

    // Three seconds of silence go to the same report path, where the first transcript still
    // stands: a run without text must replace it with an empty one.
    kvt::AudioIO::writeWAV(kvt::Samples(16000 * 3, 0.0f), 16000, 1, audio);
    ASSERT_EQ(quomiCompare({model.path(), audio, report}).status, 0);
    EXPECT_EQ(zindle::parseJsonObject(zindle::readWholeFile(report)).value(QLatin1StringView("raw")).toString(), u"");
}

// All four runs meet the same sentinel text in the report, and it is read once at the end, so a
// single run that touched the file would show.
TEST(QuomiCompare, failuresLeaveTheEarlierReport)
{
    ProgramSettings settings;
    ScriptedModel model;
    zindle::TemporaryFolder folder(QStringLiteral("quomi-compare-"));
    const QString report = folder.filePath(QStringLiteral("result.json"));
    zindle::writeFileAtomically(report, "earlier");
    const QString empty = folder.filePath(QStringLiteral("empty.wav"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString audio = folder.filePath(QStringLiteral("recording.wav"));
    kvt::AudioIO::writeWAV(ScriptedModel::audio(ScriptedModel::script(2), 2), 16000, 1, audio);

    // Two arguments, without a report path; the next run has one argument too many.
    EXPECT_NE(quomiCompare({model.path(), audio}).status, 0);
    const Outcome tooMany = quomiCompare({model.path(), audio, report, report});
    EXPECT_NE(tooMany.status, 0);
    EXPECT_TRUE(tooMany.error.contains("QuomiAB error 1"));
    const Outcome noAudio = quomiCompare({model.path(), empty, report});
    EXPECT_NE(noAudio.status, 0);
    EXPECT_TRUE(noAudio.error.contains("decoded to no audio")) << noAudio.error.toStdString();
    // The folder exists but holds no model, and no hub is set, so the run ends at the first entry
    // it misses.
    const Outcome noModel = quomiCompare({folder.path(), audio, report});
    EXPECT_NE(noModel.status, 0);
    EXPECT_TRUE(noModel.error.startsWith("invalid model: missing encoder.openvino in ")) << noModel.error.toStdString();
    EXPECT_EQ(zindle::readWholeFile(report), QByteArray("earlier"));
}

TEST(QuomiCompare, completesAnIncompleteModelFolderOnlyFromAHubTheUserNamed)
{
    ProgramSettings settings;
    ScriptedModel model;
    zindle::testing::LoopbackServer server;
    zindle::testing::ModelHub hub(server);
    publish(hub, model.path());
    zindle::TemporaryFolder folder(QStringLiteral("quomi-compare-"));
    // Only a path: nothing has made this folder when the first run starts.
    const QString engine = folder.filePath(QStringLiteral("engine"));
    const auto script = ScriptedModel::script(5);
    const QString audio = folder.filePath(QStringLiteral("recording.wav"));
    kvt::AudioIO::writeWAV(ScriptedModel::audio(script, 4), 16000, 1, audio);
    const QString report = folder.filePath(QStringLiteral("result.json"));

    // Neither an unset hub nor the public one completes the folder: its first missing entry is named.
    for (const QString& origin : {QString(), QStringLiteral("https://huggingface.co/")}) {
        // The first pass leaves the setting unwritten, the second names the public hub.
        if (!origin.isEmpty())
            settings.setModelHub(origin);
        const Outcome refused = quomiCompare({engine, audio, report});
        EXPECT_NE(refused.status, 0);
        EXPECT_TRUE(refused.error.startsWith("invalid model: missing encoder.openvino in "))
            << refused.error.toStdString();
    }
    // The refusals came without asking the loopback hub for even a listing.
    EXPECT_EQ(hub.listingsServed(), 0);
    EXPECT_FALSE(QFileInfo::exists(report));

    // A hub that serves other bytes than it lists leaves no report and no folder that counts as complete.
    settings.setModelHub(hub.endpoint());
    // The listing still describes the real file, so the replaced bytes can be told from it.
    hub.serveInstead(QStringLiteral("meta.json"), "{}");
    const Outcome corrupted = quomiCompare({engine, audio, report});
    EXPECT_NE(corrupted.status, 0);
    EXPECT_TRUE(corrupted.error.contains("meta.json")) << corrupted.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(report));
    EXPECT_TRUE(QuomiModel::firstMissingEntry(engine).has_value());

    hub.clearFaults();
    const Outcome fetched = quomiCompare({engine, audio, report});
    ASSERT_EQ(fetched.status, 0) << fetched.error.toStdString();
    EXPECT_EQ(zindle::parseJsonObject(zindle::readWholeFile(report)).value(QLatin1StringView("raw")).toString(),
        ScriptedModel::transcript(script));
    EXPECT_EQ(QuomiModel::firstMissingEntry(engine), std::nullopt);
    // Counted over the corrupted run and this one together: the file was downloaded once in all,
    // not once for each run.
    EXPECT_EQ(hub.downloadsOf(QStringLiteral("embedding.f16")), 1);

    // Complete, the folder is proved so by its manifest: nothing is fetched again.
    ASSERT_EQ(quomiCompare({engine, audio, report}).status, 0);
    EXPECT_EQ(hub.downloadsOf(QStringLiteral("embedding.f16")), 1);
}
