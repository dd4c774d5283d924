#pragma once
// The desktop's real services on Linux: X11 for keys, windows, the clipboard and paste keys, AT-SPI for other apps'
// fields, PulseAudio for the microphone and cues, the Secret Service for the keyring, and D-Bus for logind and the
// appearance portal. Main thread, once, before the store.

#include "Platform/Desktop.h"

#include <QString>

#include <optional>

namespace zindle {

struct LinuxDesktop
{
    std::optional<Desktop> desktop;
    QString failure; // why there is none
};

LinuxDesktop makeLinuxDesktop();

} // namespace zindle
