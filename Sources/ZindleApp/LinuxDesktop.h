#pragma once
// The desktop's real services on Linux: X11 (on Wayland, its shortcut, remote desktop and clipboard portals, and
// Xwayland) for keys, windows, the clipboard and paste keys, AT-SPI for other apps' fields, PulseAudio for the
// microphone and cues, the Secret Service for the keyring, and D-Bus for logind and the appearance portal; and what
// voice commands use besides: files, media players over MPRIS, Bluetooth over BlueZ, the screen, the installed apps'
// desktop entries and typed keys. Main thread, once, before the store.

#include "AppStore/CommandServices.h"
#include "Platform/Desktop.h"
#include "Support/Async/SerialWorker.h"

#include <QString>

#include <memory>
#include <optional>

namespace zindle {

class KeyTyping;

struct LinuxDesktop
{
    std::optional<Desktop> desktop;
    QString failure; // why there is none
};

// On Wayland, the shortcut comes from the desktop's portal, and the rest from Xwayland.
LinuxDesktop makeLinuxDesktop(bool wayland);

// The command services on `desktop`, which outlives them.
class LinuxCommandServices
{
public:
    explicit LinuxCommandServices(Desktop& desktop);
    ~LinuxCommandServices();
    LinuxCommandServices(const LinuxCommandServices&) = delete;
    LinuxCommandServices& operator=(const LinuxCommandServices&) = delete;

    const CommandServices& services() const { return services_; }

private:
    std::unique_ptr<FileDesktop> files_;
    std::unique_ptr<MediaPlayers> media_;
    std::unique_ptr<BluetoothPower> bluetooth_;
    std::unique_ptr<ScreenGrab> screen_;
    std::unique_ptr<KeyTyping> keys_;
    // Reads the desktop entries away from the main thread.
    SerialWorker entries_{QStringLiteral("desktop entries")};
    CommandServices services_;
};

} // namespace zindle
