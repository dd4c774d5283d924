#pragma once
// Cues and the output volume through PulseAudio. play() hands the sound to the server and returns at once; each cue
// is one playback stream that ends itself when drained. The volume and mute are the default sink's. Main thread.

#include "Platform/SoundOutput.h"

#include <memory>

namespace zindle {

class PulseConnection;

class PulseSoundOutput final : public SoundOutput
{
public:
    explicit PulseSoundOutput(std::shared_ptr<PulseConnection> connection);
    ~PulseSoundOutput() override;

    void play(const QByteArray& wav, float volume) override;
    void stopAll() override;
    std::optional<float> volume() const override;
    bool setVolume(float volume) override;
    std::optional<bool> isMuted() const override;
    bool setMuted(bool muted) override;

private:
    std::shared_ptr<PulseConnection> connection_;
};

} // namespace zindle
