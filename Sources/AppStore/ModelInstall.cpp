// Installing the local model pack and importing a speech model folder: one at a time and never during a
// dictation, with the manager's progress shown as it comes and the installed-model flags read again on success.
// Progress reports arrive from any thread and may outlive their install, so each names the install it belongs to.

#include "AppStore/AppStore.h"
#include "Speech/Local/LocalModelsAccess.h"

#include <QPointer>

namespace zindle {

void AppStore::installModels()
{
    if (installing || isActive(phase))
        return;
    const QUuid id = QUuid::createUuid();
    installSessionID_ = id;
    installing = true;
    installProgress = 0;
    message = QString();
    const LocalModelsAccess::Progress progress = [store = QPointer(this), id](QString label, double fraction) {
        QMetaObject::invokeMethod(store, [store, id, label = std::move(label), fraction] {
            if (!store || !store->installing || store->installSessionID_ != id)
                return;
            store->installMessage = label;
            store->installProgress = fraction;
        });
    };
    installTask = spawnOwn([](QPointer<AppStore> store, Task<void> install) -> Task<void> {
        bool installed = false;
        try {
            co_await std::move(install);
            installed = true;
        } catch (const TaskCancelled&) {
            if (store)
                store->installMessage = QStringLiteral(
                    "Download stopped. Retry when you\u2019re ready; cached model files will be reused.");
        } catch (const std::exception& failure) {
            if (store) {
                store->installMessage = QStringLiteral("Download interrupted. You can retry.");
                store->message = QString::fromUtf8(failure.what());
                store->showPartialInstall();
            }
        }
        if (!store)
            co_return;
        if (installed) {
            store->refreshLocalModels();
            if (std::exchange(store->cleanupOffUntilInstalled_, false))
                store->cleanupEnabled = true;
            store->installMessage = QStringLiteral(
                "Speech detection, recognition and cleanup are ready. Your speech stays on this computer.");
        }
        store->installing = false;
        store->installTask = {};
    }(QPointer(this), services_.local.install(progress)));
}

// An install that failed after the speech engine was installed leaves local dictation working without the cleanup
// model: natural cleanup goes off until a retry brings the model, and the sentence says what still works.
void AppStore::showPartialInstall()
{
    refreshLocalModels();
    if (!modelsInstalled || cleanupInstalled)
        return;
    if (cleanupEnabled) {
        cleanupEnabled = false;
        cleanupOffUntilInstalled_ = true;
    }
    message = message.get() +
        QStringLiteral(" Speech recognition is installed: dictation works on this computer, with natural cleanup off "
                       "until the cleanup model is downloaded.");
}

void AppStore::importSpeechModel()
{
    if (isActive(phase) || installing || summarizing || !chooseFile)
        return;
    FileChoice choice{
        .title = QStringLiteral("Import a WhisperRunner model"),
        .message = QStringLiteral(
            "Choose a Core ML speech model folder with its tokenizer files. The model will be copied into Zindle."),
        .folders = true,
    };
    spawnOwn([](QPointer<AppStore> store, Task<std::optional<QString>> chosen) -> Task<void> {
        const std::optional<QString> folder = co_await std::move(chosen);
        if (!store || !folder || store->installing || isActive(store->phase))
            co_return;
        store->installing = true;
        store->installMessage = QStringLiteral("Checking and importing your speech model\u2026");
        try {
            co_await store->services_.local.importSpeech(*folder);
        } catch (const TaskCancelled&) {
            throw;
        } catch (const std::exception& failure) {
            if (!store)
                co_return;
            store->message = QString::fromUtf8(failure.what());
            store->installMessage = QStringLiteral("Import failed. Your previous model is unchanged.");
            store->installing = false;
            co_return;
        }
        if (!store)
            co_return;
        store->refreshLocalModels();
        if (!store->cleanupInstalled)
            store->cleanupEnabled = false;
        store->installMessage = QStringLiteral("Your imported speech model is ready.");
        store->message = store->cleanupInstalled
            ? QStringLiteral("Imported successfully.")
            : QStringLiteral("Speech model imported. Natural cleanup is off until you download the cleanup model.");
        store->installing = false;
    }(QPointer(this), chooseFile(std::move(choice))));
}

} // namespace zindle
