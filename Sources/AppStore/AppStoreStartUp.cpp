// What the controller starts once, at launch: the notes library read from the keyring's worker without a prompt,
// the shortcut's callbacks and keyboard tap, the clipboard poll, and the capture's levels and limit.

#include "AppStore/AppStore.h"

#include "AppStore/AccountLink.h"
#include "AppStore/DictationSession.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/Onboarding.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "AppStore/Transforms.h"
#include "Comparison/ModelComparison.h"
#include "Feedback/MediaClock.h"
#include "Feedback/WaveformSignal.h"
#include "Input/AudioCapture.h"
#include "Input/HotkeyController.h"
#include "Platform/Desktop.h"
#include "Platform/SecretStore.h"

#include <QPointer>

namespace zindle {

void AppStore::start()
{
    // Signing in or out may change which provider keys matter; their first load also runs only once.
    accountSignedIn = services_.account.signedIn();
    connect(&services_.account, &AccountLink::changed, this, [this] {
        accountSignedIn = services_.account.signedIn();
        spawnOwn(keys_->load());
    });
    keys_->credentialsBusy = true;
    qCInfo(lifecycleLog, "Credential request started");
    spawnOwn(loadNotes());
    services_.desktop.secrets->onServiceStarted([store = QPointer(this)] {
        if (store && store->keyringAway())
            store->spawnOwn(store->pickUpKeyring());
    });
    residencyChanged();
    hotkey_->setActionShortcut(DeviceActionShortcut::disabled);
    holdShortcut();
    hotkey_->onDown = [this] { session_->beginFromHotkey(false); };
    hotkey_->onActionDown = [this] { session_->beginFromHotkey(true); };
    hotkey_->onUp = [this] { session_->hotkeyReleased(); };
    hotkey_->onCancel = [this] { session_->escapePressed(); };
    hotkey_->onToneCycle = [this] { session_->cycleDictationTone(); };
    hotkey_->onHealthChange = [this](bool) { refreshShortcutStatus(); };
    library_->startClipboardPoll();
    hotkey_->onTransform = [this](
                               int index) { return !onboarding_->active() && transforms_->transformSelection(index); };
    hotkey_->onReview = [this] {
        if (onboarding_->active() || !preferences->transformsEnabled || transforms_->transformResult->isEmpty())
            return false;
        section = QStringLiteral("Transforms");
        transforms_->showTransformReview = true;
        showWindow();
        return true;
    };
    // On the audio thread: the signal has its own lock, and the time is the one the hub draws with.
    audio_->onLevel = [waveform = waveform_.get()](float level) { waveform->append(level, mediaTime()); };
    audio_->onLimit = [store = QPointer(this)] {
        QMetaObject::invokeMethod(store, [store] {
            if (store)
                store->session().finish();
        });
    };
    refreshPermissions();
    observeDesktop();
}

Task<void> AppStore::pickUpKeyring()
{
    const bool keysWaited = keys_->keyringAway();
    const bool opened = co_await library_->reopenAfterKeyring();
    co_await keys_->load();
    qCInfo(lifecycleLog, "Keyring returned; saved keys %s", keys_->keyringAway() ? "still unread" : "read");
    if (keysWaited && !opened && !keys_->keyringAway())
        sessionState().message = QStringLiteral("The keyring is back: saved keys and notes are open again.");
}

Task<void> AppStore::loadNotes()
{
    co_await library_->load();
    co_await keys_->load();
    keys_->credentialsBusy = false;
    qCInfo(lifecycleLog, "Credential request finished");
}

} // namespace zindle
