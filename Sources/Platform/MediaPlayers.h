#pragma once
// The session's media players, as the media keys reach them: play or pause, the next and the previous track.
// Main thread; each call is awaitable and never blocks the loop.

#include "Support/Async/Task.h"

namespace zindle {

enum class DeviceMediaAction { playPause, next, previous };

class MediaPlayers
{
public:
    virtual ~MediaPlayers() = default;
    // Sends the key to the playing player, else to the first one; false when no player took it.
    virtual Task<bool> send(DeviceMediaAction action) = 0;
};

} // namespace zindle
