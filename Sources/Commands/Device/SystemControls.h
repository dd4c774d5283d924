#pragma once
// The services of the desktop that only device commands use: media keys for a media player, Bluetooth power, and a
// picture of the screen on the clipboard. The real ones are MPRIS and BlueZ over D-Bus and the screen through Qt;
// tests use their own. Main thread; each call is awaitable and never blocks the loop.

#include "Support/Async/Task.h"

#include <QString>

#include <optional>

namespace zindle {

enum class DeviceMediaAction;

class MediaPlayers
{
public:
    virtual ~MediaPlayers() = default;
    // Sends the key to the playing player, else to the first one; false when no player took it.
    virtual Task<bool> send(DeviceMediaAction action) = 0;
};

class BluetoothPower
{
public:
    // Why power could not be switched, each with its own sentence.
    enum class Failure { noService, noAdapter, refused, timedOut };

    virtual ~BluetoothPower() = default;
    // Switches the first adapter's power; a failure's reason, or nothing when the adapter took the request.
    virtual Task<std::optional<Failure>> setPowered(bool on) = 0;
    // The first adapter's power, or nothing without a service or an adapter.
    virtual Task<std::optional<bool>> powered() = 0;
};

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
