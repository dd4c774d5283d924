// The microphone and accessibility permissions as this desktop grants them, and the shortcut's keyboard tap kept in
// step with them. The microphone counts as allowed when the sound server has an input; accessibility when the X11
// desktop lets the app read and send keys and its accessibility bus is switched on. The shortcut needs only the
// keys: without the bus a dictation still ends, in a paste.

#include "AppStore/AppStore.h"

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
    hotkeyActive = desktop.keyboard->isHealthy();
    if (keysAvailable && !hotkeyActive)
        hotkeyActive = hotkey_->start();
    if (!keysAvailable && hotkeyActive) {
        hotkey_->stop();
        hotkeyActive = false;
    }
    hotkeyProblem = desktop.keyboard->unavailableReason();
    if (!installing)
        refreshLocalModels();
}

} // namespace zindle
