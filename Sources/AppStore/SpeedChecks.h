#pragma once
// SpeedChecks: the speed checks of the developer settings. The built-in sample sentence goes through the cloud as a
// dictation's words would, with the user's own keys: streamed in real time to the chosen provider and then cleaned
// (an early cleanup started at a pause included), or, with streaming off, uploaded in one piece and cleaned. The
// time from the release to the cleaned text is shown as one line. Nothing is inserted, copied or saved, and the
// phase stays. Main thread only.

#include "Cleanup/Cloud/CloudProvider.h"
#include "Core/Personalization.h"
#include "Core/Published.h"
#include "Core/SessionPhase.h"
#include "Support/Async/Spawn.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class EarlyCleanup;
class SettingsFile;
class StreamingSpeech;

class SpeedChecks
{
public:
    // The settings the checks follow, read when one starts.
    struct Settings
    {
        const Published<bool>& britishEnglish;
        const Published<Personalization>& preferences;
        const Published<QString>& speechModel;
        const Published<QString>& cleanupModel;
        const Published<bool>& streamingEnabled;
        const Published<QString>& streamingProvider;
        const Published<QString>& openAIModel;
    };
    struct Services
    {
        Settings view;
        SettingsFile& settings;
        // The dictation session's phase, during which no check starts, and the status line.
        const Published<SessionPhase>& phase;
        Published<QString>& message;
        // The dictionary's words, then the lines of the free vocabulary.
        std::function<QString()> vocabulary;
        // The chosen streaming provider's key, while it is unlocked.
        std::function<std::optional<QString>()> streamingKey;
        // The dictation session holds a streaming check as its operation, so that cancelling the session also
        // stops the check, and closes the check's live recogniser with its own; the check takes it back at its end.
        std::function<void(Spawned<void>)> holdCheck;
        std::function<void(std::shared_ptr<StreamingSpeech>)> holdSpeech;
        std::function<void(const std::shared_ptr<StreamingSpeech>&)> releaseSpeech;
        // The cleanup provider's own key, while it is unlocked.
        std::function<std::optional<QString>()> cleanupKey;
        // A copy of one of the built-in recordings, or nothing when it cannot be had.
        std::function<std::optional<QString>(const QString& name)> sampleFile;
        // Where the batch check writes its report.
        std::function<QString()> temporaryFolder;
        // Spawns one of the store's own tasks.
        std::function<Spawned<void>(Task<void>)> spawn;
    };

    explicit SpeedChecks(Services services);

    Published<bool> checkingStreaming{false};
    Published<QString> streamingCheck;

    // Times the built-in sample sentence through the cloud: streamed when streaming is on, else in one upload.
    void checkStreamingSpeed(bool quiet);
    void checkBatchCloudSpeed();

private:
    // The checks' cleanup prompt and cloud client, fixed before their task starts.
    QString prompt() const;
    CloudProvider cloud() const;
    std::shared_ptr<StreamingSpeech> openSpeech(
        std::weak_ptr<EarlyCleanup> tracker, CloudProvider cloud, QString prompt);
    Task<void> runStreamingCheck(
        QPointer<QObject> alive, QString prompt, CloudProvider cloud, bool quiet, QString sample);
    Task<void> runBatchCheck(
        QPointer<QObject> alive, QString prompt, CloudProvider cloud, QString sample, QString report);

    // Gone with the checks: a check that ends late asks it whether they still exist.
    QObject alive_;
    Services services_;
};

} // namespace zindle
