// The real program with each interface self-test flag on the headless desktop, its report read back: the notch
// and voice placement checks, the native and hosted editor checks, the insertion check into a real editor, and the
// workspace preview, which must show its samples and save none of them. Each run has data and settings folders of
// its own.

#include "Storage/AppPaths.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Desktop/ZindleProcess.h"
#include "Doubles/RunLoop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

using namespace zindle;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zindle::testing::endZindle;
using zindle::testing::launchZindle;
using zindle::testing::runUntil;

namespace {

class SelfTestRun : public ::testing::Test
{
protected:
    // Runs Zindle with `arguments` and waits for it to end by itself; its exit status, -1 after a crash, -2 when it
    // did not end in time and -3 when it did not start.
    int zindle(const QStringList& arguments, std::chrono::milliseconds limit = 120s)
    {
        if (!launch(arguments))
            return -3;
        if (!runUntil([&] { return zindle_.state() == QProcess::NotRunning; }, limit))
            return -2;
        return zindle_.exitStatus() == QProcess::NormalExit ? zindle_.exitCode() : -1;
    }

    // Starts Zindle with `arguments`, gathering what it prints; whether it started.
    [[nodiscard]] bool launch(const QStringList& arguments)
    {
        gatherOutput(zindle_);
        return launchZindle(zindle_, runVariables(), arguments);
    }

    void startEditor()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : runVariables())
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        editor_.setProcessEnvironment(environment);
        gatherOutput(editor_);
        editor_.start(u"mousepad"_s, {});
    }

    // This run's own data and settings folders.
    QStringList runVariables() const
    {
        return {u"XDG_DATA_HOME="_s + folder.filePath(u"data"_s), u"XDG_CONFIG_HOME="_s + folder.filePath(u"config"_s),
            // The web engine's sandbox refuses to start as root, as CI runs.
            u"QTWEBENGINE_DISABLE_SANDBOX=1"_s};
    }

    void gatherOutput(QProcess& process)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, &process, [&] { output += process.readAll(); });
    }

    QJsonObject report(const QString& name) const { return parseJsonObject(readWholeFile(folder.filePath(name))); }

    void TearDown() override
    {
        if (!endZindle(zindle_))
            kill(zindle_);
        kill(editor_);
    }

    static void kill(QProcess& process)
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    TemporaryFolder folder{u"selftest-"_s};
    QByteArray output;
    QProcess zindle_;
    QProcess editor_;
};

TEST_F(SelfTestRun, TheNotchCheckPassesAndWritesItsFiles)
{
    EXPECT_EQ(zindle({u"--verify-notch"_s, folder.filePath(u"notch.json"_s)}), 0) << output.toStdString();
    const QJsonObject notch = report(u"notch.json"_s);
    for (const QString& key : notch.keys()) {
        if (notch.value(key).isBool())
            EXPECT_TRUE(notch.value(key).toBool()) << key.toStdString();
    }
    EXPECT_EQ(notch.size(), 26);
    EXPECT_GT(notch.value(u"silenceSignaturePixels"_s).toDouble(),
        0.45 * notch.value(u"visibleSignaturePixels"_s).toDouble());
    EXPECT_EQ(QDir(folder.filePath(u"notch.iconset"_s)).entryList(QDir::Files).size(), 10);
    for (const char* name : {"notch.signature.png", "notch.recording.png", "notch.png", "notch.workspace.png"})
        EXPECT_TRUE(QFile::exists(folder.filePath(QString::fromLatin1(name)))) << name;
}

TEST_F(SelfTestRun, TheVoicePlacementCheckReportsTwentyStatesAndRestoresTheSettings)
{
    EXPECT_EQ(zindle({u"--verify-voice-placements"_s, folder.filePath(u"voice/deeper"_s)}), 0) << output.toStdString();
    const QJsonObject placements = report(u"voice/deeper/report.json"_s);
    EXPECT_EQ(placements.size(), 20);
    EXPECT_TRUE(placements.value(u"leftEdge-handsfree"_s).isObject());
    EXPECT_EQ(placements.value(u"floating-formal"_s).toObject().size(), 26);
    // Only the notch has a strip to render; away from it the hub shows no strip.
    EXPECT_TRUE(QFile::exists(folder.filePath(u"voice/deeper/notch-recording.png"_s)));
    const QJsonObject settings = report(u"config/"_s + AppPaths::folderName() + u"/settings.json"_s);
    EXPECT_EQ(settings.value(u"dictationTone"_s).toString(u"normal"_s), u"normal");
}

TEST_F(SelfTestRun, TheNativeEditorCheckDeliversBothPassesAndGivesTheClipboardBack)
{
    EXPECT_EQ(zindle({u"--verify-native-editor-once"_s, folder.filePath(u"native.json"_s)}), 0) << output.toStdString();
    const QJsonObject native = report(u"native.json"_s);
    for (const QString& pass : {u"accessibility"_s, u"paste"_s}) {
        const QJsonObject entry = native.value(pass).toObject();
        EXPECT_TRUE(entry.value(u"delivered"_s).toBool()) << pass.toStdString();
        EXPECT_TRUE(entry.value(u"correctText"_s).toBool()) << pass.toStdString();
        EXPECT_TRUE(entry.value(u"clipboardRestored"_s).toBool()) << pass.toStdString();
    }
}

// The rich field's spoken edit is not checked, nor therefore the verdict: Qt WebEngine 6.4 tells the accessibility
// bus of a text area's selection, but of a content-editable element's neither its selection nor its caret (none,
// and 0, whatever the page selected), so that edit never learns what is selected.
TEST_F(SelfTestRun, TheHostedEditorCheckPastesIntoBothFieldsAndEditsTheTextAreasSelection)
{
    zindle({u"--verify-hosted-editor"_s, folder.filePath(u"hosted.json"_s)});
    const QJsonObject hosted = report(u"hosted.json"_s);
    EXPECT_TRUE(hosted.value(u"accessibility"_s).toBool()) << output.toStdString();
    for (const QString& field : {u"plain"_s, u"rich"_s}) {
        const QJsonObject entry = hosted.value(field).toObject();
        EXPECT_TRUE(entry.value(u"correctText"_s).toBool())
            << field.toStdString() << ": " << entry.value(u"message"_s).toString().toStdString();
        EXPECT_FALSE(entry.value(u"needsRecovery"_s).toBool()) << field.toStdString();
    }
    EXPECT_TRUE(hosted.value(u"plainSelectedEdit"_s).toBool());
}

TEST_F(SelfTestRun, TheInsertionCheckTypesIntoTheFocusedEditor)
{
    startEditor();
    ASSERT_TRUE(runUntil(
        [] {
            QProcess search;
            search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--class"_s, u"mousepad"_s});
            return search.waitForFinished(2000) && !search.readAllStandardOutput().trimmed().isEmpty();
        },
        20s));
    output.clear();
    EXPECT_EQ(zindle({u"--verify-insertion"_s, folder.filePath(u"insertion.json"_s)}, 60s), 0) << output.toStdString();
    const QJsonObject insertion = report(u"insertion.json"_s);
    EXPECT_TRUE(insertion.value(u"delivered"_s).toBool()) << insertion.value(u"message"_s).toString().toStdString();
    EXPECT_TRUE(insertion.value(u"clipboardRestored"_s).toBool());
    EXPECT_NE(insertion.value(u"target"_s).toString(), u"none");
}

TEST_F(SelfTestRun, TheWorkspacePreviewShowsItsSamplesAndSavesNone)
{
    ASSERT_TRUE(launch({u"--preview-workspace"_s, u"--verify-insertion"_s, folder.filePath(u"never.json"_s)}));
    ASSERT_TRUE(runUntil(
        [] {
            QProcess search;
            search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"Zindle"_s});
            return search.waitForFinished(2000) && !search.readAllStandardOutput().trimmed().isEmpty();
        },
        20s));
    ASSERT_TRUE(endZindle(zindle_));
    EXPECT_EQ(zindle_.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath(u"never.json"_s)));
    // Neither a notes file nor a settings file came from the samples.
    EXPECT_FALSE(QFile::exists(folder.filePath(u"data/"_s + AppPaths::folderName() + u"/history.encrypted"_s)));
    const std::optional<QByteArray> settings =
        readFileIfPresent(folder.filePath(u"config/"_s + AppPaths::folderName() + u"/settings.json"_s));
    EXPECT_FALSE(settings && settings->contains("zin dull")) << settings->toStdString();
}

} // namespace
