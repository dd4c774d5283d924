#pragma once
// The power of the computer's Bluetooth adapter. Main thread; each call is awaitable and never blocks the loop.

#include "Support/Async/Task.h"

#include <optional>

namespace zindle {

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

} // namespace zindle
