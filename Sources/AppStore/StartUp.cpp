// What the controller starts once, at launch: the notes library read from the keyring's worker without a prompt,
// the shortcut's callbacks and keyboard tap, and the capture's limit.

#include "AppStore/AppStore.h"

#include "Input/AudioCapture.h"
#include "Input/HotkeyController.h"
#include "Storage/HistoryStore.h"
#include "Support/Async/SerialWorker.h"

#include <QPointer>

namespace zindle {

void AppStore::start()
{
    credentialsBusy = true;
    spawn(loadNotes());
    residencyChanged();
    hotkey_->setShortcut(shortcut);
    hotkey_->setActionShortcut(DeviceActionShortcut::disabled);
    hotkey_->onDown = [this] { beginFromHotkey(); };
    hotkey_->onUp = [this] {
        if (hotkeySessionID_ && sessionID_ == hotkeySessionID_)
            finish();
    };
    hotkey_->onCancel = [this] {
        if (isActive(phase))
            cancel();
    };
    hotkey_->onToneCycle = [this] { cycleDictationTone(); };
    hotkey_->onHealthChange = [this](bool healthy) { hotkeyActive = healthy; };
    audio_->onLimit = [store = QPointer(this)] {
        QMetaObject::invokeMethod(store, [store] {
            if (store)
                store->finish();
        });
    };
    refreshPermissions();
}

Task<void> AppStore::loadNotes()
{
    if (!notesWorker_)
        notesWorker_ = std::make_unique<SerialWorker>(QStringLiteral("notes"));
    qCInfo(lifecycleLog, "Credential request started");
    try {
        HistoryStore* notes = historyStore_.get();
        const NoteLibrary library = co_await notesWorker_->run([notes] { return notes->load(false); });
        history = library.transcripts;
        projects = library.projects;
        activeProjectID = library.activeProjectID;
        scratchpad = library.scratchpad.value_or(QString());
        historyLocked = false;
    } catch (const std::exception& failure) {
        historyLocked = true;
        message = QString::fromUtf8(failure.what());
    }
    qCInfo(lifecycleLog, "Credential request finished");
    credentialsBusy = false;
}

} // namespace zindle
