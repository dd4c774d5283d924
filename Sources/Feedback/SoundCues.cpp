/*
 * Encodes a cue and hands it to the output, remembering that one was started.
 */
#include "Feedback/SoundCues.h"

#include "Core/WaveEncoder.h"
#include "Platform/SoundOutput.h"

#include <algorithm>

namespace zindle {

void SoundCues::play(CueTone tone, float volume)
{
    // Negated because comparisons with NaN are false, so "volume <= 0" would let it through.
    if (!(volume > 0))
        return;
    stop();
    const QByteArray wav = WaveEncoder::encode(cueSamples(tone), cueSampleRate);
    if (wav.isEmpty())
        return;
    output_.play(wav, std::min(volume, 1.0f));
    playing_ = true;
}

void SoundCues::stop()
{
    if (!playing_)
        return;
    output_.stopAll();
    playing_ = false;
}

} // namespace zindle
