#pragma once
// The sound card's output: short cues played without blocking, and the system's own output volume and mute, which
// voice commands change. Main thread; play() returns at once.

#include <QByteArray>

#include <optional>

namespace zindle {

class SoundOutput
{
public:
    virtual ~SoundOutput() = default;

    // Plays a WAV image at `volume` (0...1) over whatever plays already.
    virtual void play(const QByteArray& wav, float volume) = 0;
    // Stops every cue that is still playing.
    virtual void stopAll() = 0;

    // The default output's volume (0...1) and mute; nothing when there is no output. A change answers whether the
    // output took it.
    virtual std::optional<float> volume() const = 0;
    virtual bool setVolume(float volume) = 0;
    virtual std::optional<bool> isMuted() const = 0;
    virtual bool setMuted(bool muted) = 0;
};

} // namespace zindle
