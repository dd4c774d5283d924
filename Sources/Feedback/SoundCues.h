#pragma once
// Plays the dictation cues through the desktop's sound output, one at a time: each cue cuts off the one before it,
// none is queued or mixed. It reads no settings; the controller decides when a cue plays and how loud. Main thread;
// play() returns as soon as the sound server has the cue.

#include "Feedback/CueTone.h"

namespace zindle {

class SoundOutput;

class SoundCues
{
public:
    explicit SoundCues(SoundOutput& output) : output_(output) {}

    // A volume that is not above 0 (NaN included) changes nothing, not even a cue still sounding; above 1 plays at 1.
    void play(CueTone tone, float volume);
    // Cuts off a cue that is still sounding.
    void stop();

private:
    SoundOutput& output_;
    bool playing_ = false;
};

} // namespace zindle
