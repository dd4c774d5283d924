// What the running app listens to once it has started: the network path, sleep and wake, the apps that come to the
// front, start and end, and a microphone that changes under a recording. Installed once, by start(); each handler
// re-checks the session it acts on, so a late event of an ended session does nothing.

#include "AppStore/AppStore.h"

#include "AppStore/AccountLink.h"
#include "AppStore/CommandRouting.h"
#include "AppStore/DictationSession.h"
#include "AppStore/SessionState.h"
#include "Input/AudioCapture.h"
#include "Insertion/AccessibilityWarmupScheduler.h"
#include "Insertion/TextInserter.h"
#include "Platform/AccessibilityBus.h"
#include "Platform/Desktop.h"
#include "Platform/Microphone.h"
#include "Platform/RunningApps.h"
#include "Platform/SystemEvents.h"

namespace zindle {

// Called at the end of start(), after refreshPermissions(). Each connection names this store as
// its context, so Qt drops it when the store is destroyed.
void AppStore::observeDesktop()
{
    Desktop& desktop = services_.desktop;
    // The current state is read here because the signal below reports changes only.
    networkPathOffline = !desktop.system->networkAvailable();
    networkMonitoring_ = true;
    connect(desktop.system.get(), &SystemEvents::networkChanged, this, [this](bool available) {
        // Queued, so the change is handled on a later turn of the store's event loop, not inside
        // the signal; the availability is captured now and inverted to offline.
        QMetaObject::invokeMethod(this, [this, available] { networkPathChanged(!available); }, Qt::QueuedConnection);
    });
    connect(desktop.system.get(), &SystemEvents::willSleep, this, [this] {
        session_->cancel();
        inserter_->warmupScheduler().cancelAll();
    });
    // Sleep cancelled the pending warmups, so the running apps are warmed again.
    connect(desktop.system.get(), &SystemEvents::didWake, this, [this] {
        refreshPermissions();
        inserter_->warmRunningApplications();
    });
    // A desktop may have no accessibility bus; refreshPermissions() then judges by the keyboard
    // alone.
    if (desktop.accessibilityBus)
        connect(desktop.accessibilityBus.get(), &AccessibilityBus::changed, this, [this] { refreshPermissions(); });
    RunningApps& apps = *desktop.apps;
    connect(&apps, &RunningApps::frontmostChanged, this, [this, &apps] {
        // With nothing in front, the last remembered application stays the command target.
        const std::optional<RunningApp> front = apps.frontmost();
        if (!front)
            return;
        inserter_->scheduleAccessibilityWarmup(*front);
        rememberCommandApplication(front);
    });
    connect(&apps, &RunningApps::launched, this,
        [this](const RunningApp& app) { inserter_->scheduleAccessibilityWarmup(app); });
    connect(&apps, &RunningApps::terminated, this,
        [this](const RunningApp& app) { inserter_->warmupScheduler().cancel(app.pid); });
    // The app already in front sends no change signal, so it is remembered here.
    rememberCommandApplication(apps.frontmost());
    connect(desktop.microphone.get(), &Microphone::configurationChanged, this, [this] { microphoneChanged(); });
    inserter_->warmRunningApplications();
}

void AppStore::networkPathChanged(bool offline)
{
    // The old value is kept to tell a return from a repeat: offline then online calls
    // networkReturned(), online twice does not.
    const bool wasOffline = networkPathOffline;
    networkPathOffline = offline;
    if (wasOffline && !offline)
        services_.account.networkReturned();
    // By now networkPathOffline is set, so networkOffline() already answers true while the session
    // recovers.
    if (const std::optional<QUuid> id = session_->currentID(); offline && id)
        session_->recoverLocally(*id);
    residencyChanged();
}

void AppStore::microphoneChanged()
{
    // Outside preparing and recording there is no capture to rescue, so only the permission flag
    // is updated, and only when it differs.
    const std::optional<QUuid> current = session_->currentID();
    if (!current ||
        (sessionState().phase.get() != SessionPhase::recording &&
            sessionState().phase.get() != SessionPhase::preparing)) {
        // A sound system or microphone that went away or came back is told at once.
        if (const bool allowed = services_.desktop.microphone->hasInput(); allowed != microphoneAllowed.get())
            microphoneAllowed = allowed;
        return;
    }
    // The id is copied because another session may be current when the queued call runs.
    const QUuid id = *current;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // The same session may also have moved past recording by now; its capture then no
            // longer needs the microphone.
            if (!session_->valid(id) ||
                (sessionState().phase.get() != SessionPhase::recording &&
                    sessionState().phase.get() != SessionPhase::preparing))
                return;
            // A capture that adapts to the new configuration lets the recording go on; otherwise
            // the session is cancelled and the user is told.
            if (audio_->recoverConfigurationChange())
                return;
            session_->cancel();
            sessionState().message = QStringLiteral(
                "The microphone changed or disconnected. Hold the shortcut again to use the available microphone.");
        },
        Qt::QueuedConnection);
}

// Passes on whether a session is active, so the shown target does not change under a running one.
void AppStore::rememberCommandApplication(const std::optional<RunningApp>& app)
{
    commands_->rememberApplication(app, isActive(sessionState().phase));
}

} // namespace zindle
