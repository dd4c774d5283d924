// The microphone and accessibility permissions as this desktop grants them, and the shortcut's keyboard tap kept in
// step with them. The microphone counts as allowed when the sound server has an input; accessibility when the X11
// desktop lets the app read and send keys and its accessibility bus is switched on. The shortcut needs only the
// keys: without the bus a dictation still ends, in a paste.

#include "AppStore/AppStore.h"

#include "AppStore/LocalModelsState.h"
#include "Input/HotkeyController.h"
#include "Insertion/AccessibilityWarmupScheduler.h"
#include "Insertion/TextInserter.h"
#include "Platform/AccessibilityBus.h"
#include "Platform/Desktop.h"
#include "Platform/KeyboardTap.h"
#include "Platform/Microphone.h"

namespace zindle {

void AppStore::refreshPermissions()
{
    Desktop& desktop = services_.desktop;
    const bool wasAllowed = accessibilityAllowed;
    microphoneAllowed = desktop.microphone->hasInput();
    const bool keysAvailable = desktop.keyboard->unavailableReason().isEmpty();
    accessibilityAllowed = keysAvailable && (!desktop.accessibilityBus || desktop.accessibilityBus->isEnabled());
    if (!wasAllowed && accessibilityAllowed)
        inserter_->warmRunningApplications();
    else if (wasAllowed && !accessibilityAllowed)
        inserter_->warmupScheduler().cancelAll();
    const bool installed = desktop.keyboard->isHealthy();
    if (keysAvailable && !installed)
        hotkey_->start();
    if (!keysAvailable && installed)
        hotkey_->stop();
    refreshShortcutStatus();
    if (!localModels_->installing)
        localModels_->refresh();
}

// Active only once the desktop has confirmed the binding; until then, the sentence says what it waits for.
void AppStore::refreshShortcutStatus()
{
    KeyboardTap& keyboard = *services_.desktop.keyboard;
    const bool active = keyboard.isHealthy() && keyboard.isBound();
    if (active != hotkeyActive.get())
        qCInfo(lifecycleLog, "Shortcut %s", active ? "listening" : "not listening");
    hotkeyActive = active;
    const QString unavailable = keyboard.unavailableReason();
    hotkeyProblem = unavailable.isEmpty() ? keyboard.waitingReason() : unavailable;
}

} // namespace zindle
