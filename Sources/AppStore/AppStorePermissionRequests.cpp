// What the window asks of the desktop for the permissions: the microphone, the accessibility bus, and a page of the
// system settings. On this desktop nothing prompts: the microphone is allowed when the sound server has an input, so
// without one the sound settings open; the accessibility bus is a switch that the app turns on itself. The state is
// read again either way.

#include "AppStore/AppStore.h"

#include "AppStore/SessionState.h"
#include "Platform/AccessibilityBus.h"
#include "Platform/Desktop.h"
#include "Platform/Microphone.h"
#include "Platform/Opener.h"

namespace zindle {

namespace {

// What to open by hand when no settings program of the desktop could be started for `page`.
QString openByHand(const QString& page)
{
    if (page == QLatin1String("Privacy_Microphone") || page == QLatin1String("Sound"))
        return QStringLiteral("No sound settings program was found. Open your desktop's sound settings, or a mixer "
                              "such as pavucontrol, and choose your microphone there.");
    if (page == QLatin1String("Privacy_Accessibility"))
        return QStringLiteral("No accessibility settings program was found. Open your desktop's accessibility "
                              "settings and turn on assistive technologies.");
    return QStringLiteral("No settings program was found. Open your desktop's system settings.");
}

} // namespace

void AppStore::requestMicrophone()
{
    if (!services_.desktop.microphone->hasInput())
        openSettings(QStringLiteral("Privacy_Microphone"));
    refreshPermissions();
}

void AppStore::requestAccessibility()
{
    AccessibilityBus* bus = services_.desktop.accessibilityBus.get();
    if (!bus || bus->isEnabled()) {
        refreshPermissions();
        return;
    }
    spawnOwn([](QPointer<AppStore> store, Task<bool> enabling) -> Task<void> {
        const bool enabled = co_await std::move(enabling);
        if (!store)
            co_return;
        store->refreshPermissions();
        // Most apps look at the switch only when they start.
        store->sessionState().message = enabled
            ? QStringLiteral("Apps that were already open need a restart before Zindle can type into them.")
            : QStringLiteral(
                  "The desktop's accessibility bus could not be switched on, so Zindle will paste your text.");
    }(QPointer(this), bus->enable()));
}

void AppStore::openSettings(const QString& page)
{
    if (!services_.desktop.opener || !services_.desktop.opener->openSettings(page))
        sessionState().message = openByHand(page);
}

} // namespace zindle
