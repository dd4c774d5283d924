#pragma once
// A comparison lab on stand-ins: a fake microphone and sound output, a settings file, a models root with the
// speech detector, every cloud service on one loopback server, and runner programs written by the test.

#include "Comparison/ModelComparison.h"
#include "Speech/Local/LocalModels.h"
#include "Storage/SettingsFile.h"
#include "Support/Async/Channel.h"
#include "Support/Files/Files.h"

#include "Doubles/FakeDesktop.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zindle::testing {

inline const QString speechRecording =
    QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav");

class LabTest : public ::testing::Test
{
protected:
    LabTest()
    {
        const QString detector = models + QStringLiteral("/models/snakers4/silero-vad");
        QDir().mkpath(detector);
        QFile::copy(QStringLiteral(ZINDLE_TEST_DETECTOR), detector + QStringLiteral("/silero_vad_op18_ifless.onnx"));
        QDir().mkpath(engineFolder);
        writeFileAtomically(engineFolder + QStringLiteral("/meta.json"), "{}");
        settings.setString(QLatin1StringView("quomiComparisonModelPath"), engineFolder);
    }

    ~LabTest() override
    {
        if (lab && lab->processing)
            runUntil([&] { return !lab->processing; });
    }

    // A runner that runs `script` with the model folder, WAV and report as $1, $2 and $3. It first notes the folder
    // that holds the WAV, the run's working folder (see runnerFolder).
    QString runner(const QByteArray& script)
    {
        const QString path = data.filePath(QStringLiteral("runner"));
        const QByteArray noteFolder = "dirname \"$2\" > '" + folderNote().toUtf8() + "'\n";
        writeFileAtomically(path, "#!/bin/sh\n" + noteFolder + script + '\n', FileMode::shared);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    ModelComparison& makeLab(QString runnerPath = {})
    {
        ServiceEndpoints endpoints;
        endpoints.openRouter = endpoints.openAI = endpoints.elevenLabs = endpoints.deepgram = server.url();
        lab = std::make_unique<ModelComparison>(local,
            ComparisonServices{microphone, sound, settings, endpoints, std::move(runnerPath), {models},
                [this](QString proposed) { return answerPanel(std::move(proposed)); }});
        return *lab;
    }

    // The save panel: exportFile at once, or, while held open, what the test sends to `panel`. A member, so that
    // the frame outlives the lab's copy of the chooser.
    Task<std::optional<QString>> answerPanel(QString proposed)
    {
        proposedName = proposed;
        if (!holdPanelOpen)
            co_return exportFile;
        co_return (co_await panel.receive()).value_or(std::nullopt);
    }

    bool endsWith(const QString& status)
    {
        const bool ended = runUntil([&] { return !lab->processing; }, std::chrono::seconds(60));
        EXPECT_EQ(*lab->status, status);
        return ended;
    }

    // The working folder of the last run that reached the runner. Other tests' runs share the temporary folder at
    // the same time, so a test follows its own run's folder rather than counting that folder's entries.
    QString runnerFolder() const { return QString::fromUtf8(readWholeFile(folderNote()).trimmed()); }
    QString folderNote() const { return data.filePath(QStringLiteral("runner-folder")); }

    TemporaryFolder data{QStringLiteral("lab-test-")};
    QString models = data.filePath(QStringLiteral("Models"));
    QString engineFolder = data.filePath(QStringLiteral("engine"));
    SettingsFile settings{data.filePath(QStringLiteral("settings.json"))};
    FakeMicrophone microphone;
    FakeSoundOutput sound;
    LoopbackServer server;
    LocalModels local{LocalModelsSetup{models}};
    std::optional<QString> exportFile;
    bool holdPanelOpen = false;
    Channel<std::optional<QString>> panel;
    QString proposedName;
    std::unique_ptr<ModelComparison> lab;
};

} // namespace zindle::testing
