// What the controller starts once, at launch: the notes library read from the keyring's worker without a prompt,
// the shortcut's callbacks and keyboard tap, the clipboard poll, and the capture's levels and limit.

#include "AppStore/AppStore.h"

#include "AppStore/AccountLink.h"
#include "Comparison/ModelComparison.h"
#include "Feedback/MediaClock.h"
#include "Feedback/WaveformSignal.h"
#include "Input/AudioCapture.h"
#include "Input/HotkeyController.h"
#include "Storage/HistoryStore.h"
#include "Storage/KeychainStore.h"

#include <QPointer>

namespace zindle {

void AppStore::start()
{
    // Signing in or out may change which provider keys matter; their first load also runs only once.
    connect(&services_.account, &AccountLink::changed, this, [this] { spawnOwn(loadProviderCredentials()); });
    historyAvailable_ = false;
    credentialsBusy = true;
    qCInfo(lifecycleLog, "Credential request started");
    spawnOwn(loadNotes());
    residencyChanged();
    hotkey_->setShortcut(shortcut);
    hotkey_->setActionShortcut(DeviceActionShortcut::disabled);
    hotkey_->onDown = [this] { beginFromHotkey(false); };
    hotkey_->onActionDown = [this] { beginFromHotkey(true); };
    hotkey_->onUp = [this] {
        if (hotkeyOwnsComparison_) {
            hotkeyOwnsComparison_ = false;
            // Released before the lab began recording: it does not begin.
            comparisonStart_.cancel();
            if (comparison_)
                comparison_->finish();
            return;
        }
        // The release belongs to the session the key started; it finishes that one only, on the next turn.
        if (const std::optional<QUuid> released = std::exchange(hotkeySessionID_, std::nullopt)) {
            QMetaObject::invokeMethod(
                this,
                [this, released] {
                    if (sessionID_ == released)
                        finish();
                },
                Qt::QueuedConnection);
        }
    };
    // Escape ends the session that is current when it was pressed, whatever its phase, unless a newer one began.
    hotkey_->onCancel = [this] {
        QMetaObject::invokeMethod(
            this,
            [this, pressedDuring = sessionID_] {
                if (sessionID_ == pressedDuring)
                    cancel();
            },
            Qt::QueuedConnection);
    };
    hotkey_->onToneCycle = [this] { cycleDictationTone(); };
    hotkey_->onHealthChange = [this](bool healthy) { hotkeyActive = healthy; };
    scheduleClipboardPoll();
    hotkey_->onTransform = [this](int index) { return !onboardingActive_ && transformSelection(index); };
    hotkey_->onReview = [this] {
        if (onboardingActive_ || !preferences->transformsEnabled || transformResult->isEmpty())
            return false;
        section = QStringLiteral("Transforms");
        showTransformReview = true;
        showWindow();
        return true;
    };
    // On the audio thread: the signal has its own lock, and the time is the one the hub draws with.
    audio_->onLevel = [waveform = waveform_.get()](float level) { waveform->append(level, mediaTime()); };
    audio_->onLimit = [store = QPointer(this)] {
        QMetaObject::invokeMethod(store, [store] {
            if (store)
                store->finish();
        });
    };
    refreshPermissions();
    observeDesktop();
}

Task<void> AppStore::loadNotes()
{
    KeychainStore* keychain = keychain_;
    HistoryStore* notes = historyStore_.get();
    try {
        const NoteLibrary library = co_await keychain->perform([notes] { return notes->load(false); });
        showLoadedLibrary(library);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        // The reason stays unsaid: the user can only unlock, whatever it was.
        historyAvailable_ = false;
        historyLocked = true;
        message = QStringLiteral("Saved notes are locked. Unlock them in General; dictation can still insert text.");
    }
    co_await loadProviderCredentials();
    credentialsBusy = false;
    qCInfo(lifecycleLog, "Credential request finished");
}

void AppStore::showLoadedLibrary(const NoteLibrary& library)
{
    history = library.transcripts;
    projects = library.projects;
    activeProjectID = library.activeProjectID;
    const QString stored = library.scratchpad.value_or(QString());
    // A scratchpad written before the load ended joins the stored one rather than hiding it.
    scratchpad = scratchpadChangedWhileLocked_ ? joinedScratchpads(stored, scratchpad) : stored;
    std::vector<Transcript> recent(history->begin(), history->begin() + std::min<size_t>(3, history->size()));
    recentDictations = recent;
    if (!clipboardChangedWhileLocked_) {
        if (library.clipboard) {
            clipboardItems = *library.clipboard;
        } else {
            std::vector<ClipboardEntry> entries;
            for (const Transcript& note : recent)
                entries.push_back({note.id, note.date, note.text, QStringLiteral("Dictation"), true});
            clipboardItems = entries;
        }
    }
    historyAvailable_ = true;
    historyLocked = false;
    if (!scratchpadChangedWhileLocked_)
        return;
    try {
        historyStore_->save(librarySnapshot());
        scratchpadChangedWhileLocked_ = false;
    } catch (const std::exception& failure) {
        message = QStringLiteral("Couldn't save the project: ") + QString::fromUtf8(failure.what());
    }
}

} // namespace zindle
