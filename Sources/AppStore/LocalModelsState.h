#pragma once
// LocalModelsState: what the app shows of the local models and what it does with them: whether the speech and
// cleanup models are installed and which speech engine is, keeping them loaded and warm while a dictation may need
// them, the install's progress and sentence, the pack's install and a speech folder's import, one at a time and
// never during a dictation. Progress reports arrive from any thread and may outlive their install, so each names the
// install it belongs to. Main thread only.

#include "Core/Published.h"
#include "Support/Async/Spawn.h"
#include "Support/Async/Task.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

namespace zindle {

class LocalModelsAccess;

class LocalModelsState : public QObject
{
public:
    // What the state needs of its owner; each lives longer than the state.
    struct Services
    {
        LocalModelsAccess& local;
        // Where an install or an import says what came of it.
        Published<QString>& message;
        // Natural cleanup, which goes off while the cleanup model is missing.
        Published<bool>& cleanupEnabled;
        // No install or import starts while a dictation runs.
        std::function<bool()> dictationRuns;
        // Runs one of the owner's own tasks.
        std::function<Spawned<void>(Task<void>)> spawn;
    };

    explicit LocalModelsState(Services services);
    LocalModelsState(const LocalModelsState&) = delete;
    LocalModelsState& operator=(const LocalModelsState&) = delete;

    Published<bool> modelsInstalled{false};
    Published<bool> compactModelsInstalled{false};
    Published<QString> localSpeechName{QStringLiteral("Local speech model")};
    Published<bool> cleanupInstalled{false};
    Published<bool> installing{false};
    Published<double> installProgress{0};
    Published<QString> installMessage{QStringLiteral("A one-time download. Offline from then on.")};
    // Kept while an install runs, so that onboarding can stop it.
    Spawned<void> installTask;

    // Reads the installed flags and the speech engine's name again from the manager.
    void refresh();
    static QString speechNameOf(const QString& engine);

    // Whether the loaded models stay loaded: they go when nothing keeps them, and are warmed, for speech only or with
    // the cleanup model, when they must stay.
    Task<void> keepLoaded(bool keep, bool speechOnly);

    // Downloads and installs the local model pack; stop() ends a download that runs, keeping what arrived.
    void install();
    void stop();
    // Imports the speech model of a folder that the user chose.
    Task<void> importSpeech(QString folder);

private:
    Task<void> runInstall(Task<void> install);
    // An install that failed after the speech engine was installed leaves local dictation working without the
    // cleanup model: natural cleanup goes off until a retry brings the model, and the sentence says what still works.
    void showPartialInstall();

    Services services_;
    QUuid installSessionID_ = QUuid::createUuid();
    // Natural cleanup went off because an install brought the speech engine without the cleanup model.
    bool cleanupOffUntilInstalled_ = false;
};

} // namespace zindle
