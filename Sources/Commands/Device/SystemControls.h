#pragma once
// The services of the desktop that only device commands use: media keys for a media player and Bluetooth power
// (Platform's interfaces, backed by MPRIS and BlueZ over D-Bus), and a picture of the screen on the clipboard,
// through Qt; tests use their own. Main thread; each call is awaitable and never blocks the loop.

#include "Platform/BluetoothPower.h"
#include "Platform/MediaPlayers.h"

namespace zindle {

class ScreenGrab
{
public:
    enum class Outcome { copied, noImage, notEncoded, notCopied };

    virtual ~ScreenGrab() = default;
    // Grabs the primary screen and puts it on the clipboard as image/png, in one step.
    virtual Outcome copyPrimaryScreenToClipboard() = 0;
};

// ScreenGrab over Qt's screens and clipboard.
class QtScreenGrab final : public ScreenGrab
{
public:
    Outcome copyPrimaryScreenToClipboard() override;
};

} // namespace zindle
