#include "LinuxDesktop.h"

#include "Commands/AppControl/DesktopAccessibilityDriver.h"
#include "Commands/Device/ScreenGrab.h"
#include "Commands/Files/FileDesktop.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/DBus/AccessibilityBusStatus.h"
#include "Linux/DBus/BluezPower.h"
#include "Linux/DBus/LogindSystemEvents.h"
#include "Linux/DBus/MprisPlayers.h"
#include "Linux/DBus/PortalAppearance.h"
#include "Linux/Pulse/PulseConnection.h"
#include "Linux/Pulse/PulseMicrophone.h"
#include "Linux/Pulse/PulseSoundOutput.h"
#include "Linux/Secrets/SecretServiceStore.h"
#include "Linux/Wayland/AtSpiRunningApps.h"
#include "Linux/Wayland/DataControlClipboard.h"
#include "Linux/Wayland/PortalClipboard.h"
#include "Linux/Wayland/PortalPasteKeys.h"
#include "Linux/Wayland/PortalShortcutTap.h"
#include "Linux/Wayland/RemoteDesktopSession.h"
#include "Linux/Wayland/WaylandKeymap.h"
#include "Linux/Xdg/DesktopEntries.h"
#include "Linux/Xdg/DesktopOpener.h"
#include "Platform/Accessibility.h"
#include "Platform/AccessibilityBus.h"
#include "Platform/Appearance.h"
#include "Platform/Clipboard.h"
#include "Platform/KeyboardTap.h"
#include "Platform/Microphone.h"
#include "Platform/Opener.h"
#include "Platform/PasteKeys.h"
#include "Platform/RunningApps.h"
#include "Platform/Screens.h"
#include "Platform/SecretStore.h"
#include "Platform/SoundOutput.h"
#include "Platform/SystemEvents.h"
#include "Storage/KeychainStore.h"

// After Qt's headers: Xlib's macros would break them.
#include "Linux/X11/X11Clipboard.h"
#include "Linux/X11/X11KeyRepeat.h"
#include "Linux/X11/X11KeyTyping.h"
#include "Linux/X11/X11KeyboardTap.h"
#include "Linux/X11/X11PasteKeys.h"
#include "Linux/X11/X11RunningApps.h"
#include "Linux/X11/X11Screens.h"

namespace zindle {

namespace {

// What tells the keys and the windows apart on each kind of session.
struct SessionServices
{
    std::unique_ptr<KeyboardTap> keyboard;
    std::unique_ptr<PasteKeys> pasteKeys;
    std::unique_ptr<RunningApps> apps;
    std::unique_ptr<Clipboard> clipboard;
};

std::optional<SessionServices> x11Session()
{
    std::unique_ptr<X11RunningApps> apps = X11RunningApps::create();
    if (!apps)
        return std::nullopt;
    X11RunningApps* windows = apps.get();
    std::unique_ptr<X11PasteKeys> pasteKeys = X11PasteKeys::create([windows] { return windows->activeWindowPid(); });
    if (!pasteKeys)
        return std::nullopt;
    std::unique_ptr<X11Clipboard> clipboard = X11Clipboard::create();
    if (!clipboard)
        return std::nullopt;
    return SessionServices{
        std::make_unique<X11KeyboardTap>(), std::move(pasteKeys), std::move(apps), std::move(clipboard)};
}

// The shortcut from the desktop's portal, the apps from the accessibility bus, and the paste keys from the remote
// desktop portal, with the clipboard through the compositor's data-control protocol or, where it has none (GNOME),
// through the clipboard portal on the same session. Without either, the clipboard and the paste keys are Xwayland's:
// the clipboard that Zindle sets there is not the one that Wayland apps paste from while another app has the focus,
// so the keys go only to Xwayland's windows.
std::optional<SessionServices> waylandSession(SecretStore& secrets)
{
    std::shared_ptr<X11RunningApps> windows = X11RunningApps::create();
    if (!windows)
        return std::nullopt;
    std::unique_ptr<RunningApps> apps = AtSpiRunningApps::create();
    if (!apps)
        apps = X11RunningApps::create();
    // The desktop's key repeat tells when a held chord whose release the desktop does not report has gone up.
    std::shared_ptr<X11KeyRepeat> repeat = X11KeyRepeat::create();
    auto shortcuts = std::make_unique<PortalShortcutTap>(PortalShortcutTap::Options{
        QString::fromLatin1(zindleDesktopId), [repeat]() -> std::optional<PortalShortcutTap::KeyRepeat> {
            const std::optional<KeyRepeatSettings> settings = repeat ? repeat->current() : std::nullopt;
            if (!settings)
                return std::nullopt;
            return PortalShortcutTap::KeyRepeat{settings->enabled, settings->delayMs, settings->intervalMs};
        }});
    SessionServices session{nullptr, nullptr, std::move(apps), DataControlClipboard::create()};
    const bool clipboardPortal = !session.clipboard && PortalClipboard::isOffered();
    if (session.clipboard || clipboardPortal) {
        auto remote =
            std::make_shared<RemoteDesktopSession>(secrets, KeychainStore::standardService(), clipboardPortal);
        std::unique_ptr<Clipboard> xwayland = clipboardPortal ? X11Clipboard::create() : nullptr;
        // The session opens at the first paste, where the desktop may ask. Where the clipboard goes through it,
        // it stays open: the clipboard given back after a paste is served through it, and would go with it.
        if (xwayland)
            session.clipboard = std::make_unique<PortalClipboard>(remote, std::move(xwayland));
        session.pasteKeys = std::make_unique<PortalPasteKeys>(
            remote, WaylandKeymap::connect(), [tap = shortcuts.get()] { return tap->currentFlags(); },
            [front = session.apps.get()] { return front->frontmost().value_or(RunningApp{}).pid; }, clipboardPortal);
    } else {
        session.clipboard = X11Clipboard::create();
        session.pasteKeys = X11PasteKeys::create([windows] { return windows->activeWindowPid(); });
    }
    session.keyboard = std::move(shortcuts);
    if (!session.pasteKeys || !session.clipboard)
        return std::nullopt;
    return session;
}

} // namespace

LinuxDesktop makeLinuxDesktop(bool wayland)
{
    auto secrets = std::make_unique<SecretServiceStore>();
    std::optional<SessionServices> session = wayland ? waylandSession(*secrets) : x11Session();
    if (!session)
        return {std::nullopt, QStringLiteral("Zindle needs an X11 desktop with the XFixes and XTest extensions.")};

    // Without a sound server there is no microphone and no cue; the app says so when a dictation begins.
    const std::shared_ptr<PulseConnection> sound = PulseConnection::open();
    Desktop desktop;
    desktop.secrets = std::move(secrets);
    desktop.keyboard = std::move(session->keyboard);
    desktop.microphone = std::make_unique<PulseMicrophone>(sound);
    desktop.sound = std::make_unique<PulseSoundOutput>(sound);
    desktop.clipboard = std::move(session->clipboard);
    desktop.pasteKeys = std::move(session->pasteKeys);
    desktop.accessibility = std::make_unique<AtSpiAccessibility>(session->apps.get());
    desktop.accessibilityBus = std::make_unique<AccessibilityBusStatus>();
    desktop.opener = std::make_unique<DesktopOpener>(*session->apps);
    desktop.apps = std::move(session->apps);
    desktop.screens = std::make_unique<X11Screens>();
    desktop.appearance = std::make_unique<PortalAppearance>();
    desktop.system = std::make_unique<LogindSystemEvents>();
    return {std::move(desktop), {}};
}

namespace {

Task<std::vector<DeviceApplication>> installedApplications(SerialWorker* worker)
{
    co_return co_await worker->run([] {
        std::vector<DeviceApplication> applications;
        for (const DesktopEntry& entry : DesktopEntries::all()) {
            if (!entry.hidden)
                applications.push_back(DeviceApplication::fromEntry(entry.id, entry.path, {entry.name}));
        }
        return applications;
    });
}

} // namespace

LinuxCommandServices::LinuxCommandServices(Desktop& desktop)
    : files_(std::make_unique<QtFileDesktop>()),
      media_(std::make_unique<MprisPlayers>()),
      bluetooth_(std::make_unique<BluezPower>()),
      screen_(std::make_unique<QtScreenGrab>()),
      // Without XTest, app control works without typed keys.
      keys_(X11KeyTyping::create()),
      services_{
          .device = {.opener = *desktop.opener,
              .sound = *desktop.sound,
              .files = *files_,
              .media = *media_,
              .bluetooth = *bluetooth_,
              .screen = *screen_,
              .installedApplications = [this] { return installedApplications(&entries_); }},
          .makeDriver =
              [this, &desktop] {
                  return std::make_unique<DesktopAccessibilityDriver>(
                      *desktop.accessibility, *desktop.apps, keys_.get());
              },
      }
{}

LinuxCommandServices::~LinuxCommandServices() = default;

} // namespace zindle
