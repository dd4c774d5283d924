#include "ScriptedModel.h"

#include "AudioIO/AudioIO.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using kvt::testing::ScriptedModel;

namespace {

struct Outcome
{
    int status;
    QByteArray error;
};

Outcome quomiCompare(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUOMI_COMPARE), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
}

} // namespace

TEST(QuomiCompare, writesTheReportOfOneFile)
{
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
    EXPECT_EQ(result.object().size(), 3);

    kvt::AudioIO::writeWAV(kvt::Samples(16000 * 3, 0.0f), 16000, 1, audio);
    ASSERT_EQ(quomiCompare({model.path(), audio, report}).status, 0);
    EXPECT_EQ(zindle::parseJsonObject(zindle::readWholeFile(report)).value(QLatin1StringView("raw")).toString(), u"");
}

TEST(QuomiCompare, failuresLeaveTheEarlierReport)
{
    ScriptedModel model;
    zindle::TemporaryFolder folder(QStringLiteral("quomi-compare-"));
    const QString report = folder.filePath(QStringLiteral("result.json"));
    zindle::writeFileAtomically(report, "earlier");
    const QString empty = folder.filePath(QStringLiteral("empty.wav"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString audio = folder.filePath(QStringLiteral("recording.wav"));
    kvt::AudioIO::writeWAV(ScriptedModel::audio(ScriptedModel::script(2), 2), 16000, 1, audio);

    EXPECT_NE(quomiCompare({model.path(), audio}).status, 0);
    const Outcome tooMany = quomiCompare({model.path(), audio, report, report});
    EXPECT_NE(tooMany.status, 0);
    EXPECT_TRUE(tooMany.error.contains("QuomiAB error 1"));
    const Outcome noAudio = quomiCompare({model.path(), empty, report});
    EXPECT_NE(noAudio.status, 0);
    EXPECT_TRUE(noAudio.error.contains("decoded to no audio")) << noAudio.error.toStdString();
    const Outcome noModel = quomiCompare({folder.path(), audio, report});
    EXPECT_NE(noModel.status, 0);
    EXPECT_TRUE(noModel.error.startsWith("invalid model: missing encoder.openvino in ")) << noModel.error.toStdString();
    EXPECT_EQ(zindle::readWholeFile(report), QByteArray("earlier"));
}
