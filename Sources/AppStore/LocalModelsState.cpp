/*
 * Keeps the displayed state of the local models in step with the manager, and runs warm-ups,
 * installs and imports through it. The installing flag is shared by install and import, so either
 * one keeps the other from starting. An install passes from install() to runInstall(), which turns
 * its outcome into flags and sentences, with showPartialInstall() for a failure that still left
 * speech working. The flags are read from the manager again before anything is decided on them.
 */
#include "AppStore/LocalModelsState.h"

#include "AppStore/LifecycleLog.h"
#include "Speech/Local/LocalModelsAccess.h"

#include <QPointer>

namespace zindle {

LocalModelsState::LocalModelsState(Services services) : services_(std::move(services))
{
    // The manager may keep this callback longer than the state lives, hence the guarded pointer.
    services_.local.setNotice([state = QPointer(this)](QString sentence) {
        if (!state)
            return;
        state->refresh();
        // The banner goes with the next dictation; the models' status line keeps it until the next install.
        state->installMessage = sentence;
        state->services_.message = std::move(sentence);
    });
}

void LocalModelsState::refresh()
{
    LocalModelsAccess& local = services_.local;
    modelsInstalled = local.isInstalled();
    cleanupInstalled = local.hasCleanupModel();
    compactModelsInstalled = local.hasCompactPack();
    localSpeechName = speechNameOf(local.engine());
}

// Any engine id other than the two named here gets the last label.
QString LocalModelsState::speechNameOf(const QString& engine)
{
    if (engine == u"quomi")
        return QStringLiteral("Quomi \u00b7 local speech");
    if (engine == u"parakeet110")
        return QStringLiteral("Parakeet 110M \u00b7 English");
    return QStringLiteral("WhisperRunner \u00b7 imported / legacy");
}

Task<void> LocalModelsState::keepLoaded(bool keep, bool speechOnly)
{
    LocalModelsAccess& local = services_.local;
    // The choice is set before the release, so that the release already goes by it. With keep
    // false the work ends there and nothing is warmed.
    local.setRetainingModels(keep);
    local.releaseIfUnused();
    if (!keep)
        co_return;
    try {
        // Without the cleanup model, what is installed is warmed all the same: a dictation then needs speech alone.
        if (speechOnly || !local.hasCleanupModel())
            co_await local.prepareSpeechOnly();
        else
            co_await local.prepare();
        if (local.isInstalled())
            qCInfo(lifecycleLog, "Local models warmed");
    } catch (const TaskCancelled&) {
        // A cancelled warm-up goes on to the awaiting task as a cancellation and is not logged as
        // a failure.
        throw;
    } catch (const std::exception& failure) {
        // A warm-up that fails shows nothing: the dictation that needs the models reports its own failure.
        qCInfo(lifecycleLog, "Local models could not be warmed: %s", failure.what());
    }
}

void LocalModelsState::install()
{
    if (installing || services_.dictationRuns())
        return;
    const QUuid id = QUuid::createUuid();
    // If install A's last report arrives while install B runs, installing is true but the ids
    // differ, so A's report is dropped.
    installSessionID_ = id;
    installing = true;
    installProgress = 0;
    services_.message = QString();
    const LocalModelsAccess::Progress progress = [state = QPointer(this), id](QString label, double fraction) {
        // Hands the report to the state's own thread, where the published values are changed; the
        // checks run there too, at the time of delivery.
        QMetaObject::invokeMethod(state, [state, id, label = std::move(label), fraction] {
            if (!state || !state->installing || state->installSessionID_ != id)
                return;
            state->installMessage = label;
            state->installProgress = fraction;
        });
    };
    installTask = services_.spawn(runInstall(services_.local.install(progress)));
}

// Only asks for the end: runInstall sees the cancellation, writes the sentence and clears
// installing.
void LocalModelsState::stop()
{
    installTask.cancel();
}

Task<void> LocalModelsState::runInstall(Task<void> install)
{
    bool installed = false;
    try {
        co_await std::move(install);
        installed = true;
    } catch (const TaskCancelled&) {
        installMessage =
            QStringLiteral("Download stopped. Retry when you\u2019re ready; cached model files will be reused.");
    } catch (const std::exception& failure) {
        // The status line says what happened, as the banner does: a refused, damaged or short file, or too little
        // space, was no interruption, and a retry may not help.
        services_.message = QString::fromUtf8(failure.what());
        // The failure's sentence must already be in the message, since this may append to it; the
        // status line then copies the combined text.
        showPartialInstall();
        installMessage = services_.message.get();
    }
    if (installed) {
        refresh();
        // Cleanup comes back only if a partial install switched it off, and only once. A user who
        // had it off before the failure finds it still off after a successful retry.
        if (std::exchange(cleanupOffUntilInstalled_, false))
            services_.cleanupEnabled = true;
        installMessage =
            QStringLiteral("Speech detection, recognition and cleanup are ready. Your speech stays on this computer.");
    }
    // Cleared after success, stop and failure alike. From here on, late progress reports are
    // ignored and cannot replace the final sentence.
    installing = false;
    installTask = {};
}

// Acts only when speech is installed and cleanup is not. With neither or both present, the
// failure's own sentence stands alone.
void LocalModelsState::showPartialInstall()
{
    refresh();
    if (!modelsInstalled || cleanupInstalled)
        return;
    // Remembered only when cleanup was on, so a retry does not switch on what the user had off.
    if (services_.cleanupEnabled) {
        services_.cleanupEnabled = false;
        cleanupOffUntilInstalled_ = true;
    }
    services_.message = services_.message.get() +
        QStringLiteral(" Speech recognition is installed: dictation works on this computer, with natural cleanup off "
                       "until the cleanup model is downloaded.");
}

Task<void> LocalModelsState::importSpeech(QString folder)
{
    if (installing || services_.dictationRuns())
        co_return;
    // Set before the first wait, so a second import or an install started meanwhile returns at its
    // guard.
    installing = true;
    installMessage = QStringLiteral("Checking and importing your speech model\u2026");
    try {
        co_await services_.local.importSpeech(folder);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& failure) {
        // A failed import leaves the installed flags and the cleanup setting untouched.
        services_.message = QString::fromUtf8(failure.what());
        installMessage = QStringLiteral("Import failed. Your previous model is unchanged.");
        installing = false;
        co_return;
    }
    refresh();
    if (!cleanupInstalled)
        services_.cleanupEnabled = false;
    installMessage = QStringLiteral("Your imported speech model is ready.");
    services_.message = cleanupInstalled
        ? QStringLiteral("Imported successfully.")
        : QStringLiteral("Speech model imported. Natural cleanup is off until you download the cleanup model.");
    installing = false;
}

} // namespace zindle
