// Importing a speech model folder: the store asks for the folder, and the local models' state imports it.

#include "AppStore/AppStore.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/SessionState.h"
#include <QPointer>

namespace zindle {

void AppStore::importSpeechModel()
{
    if (isActive(sessionState().phase) || localModels_->installing || projects_->summarizing || !chooseFile)
        return;
    FileChoice choice{
        .title = QStringLiteral("Import a WhisperRunner model"),
        .message = QStringLiteral(
            "Choose a WhisperRunner model folder with its tokenizer files. The model will be copied into Zindle."),
        .folders = true,
    };
    spawnOwn([](QPointer<AppStore> store, Task<std::optional<QString>> chosen) -> Task<void> {
        const std::optional<QString> folder = co_await std::move(chosen);
        if (!store || !folder)
            co_return;
        co_await store->localModels_->importSpeech(*folder);
    }(QPointer(this), chooseFile(std::move(choice))));
}

} // namespace zindle
