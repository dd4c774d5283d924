#pragma once
// The automatic gain of the chunks streamed to a live recogniser: it only amplifies, by at most 4, towards an rms of
// 0.018, never lifts the peak above 0.98, and ramps across each chunk so that it never jumps at a boundary. Also
// judges whether a recording holds any audio at all. Not synchronised: its owner guards it.

#include <span>
#include <vector>

namespace zindle {

struct SpeechInputLevel
{
    float gain = 1.0f; // reached at the end of the previous chunk

    // The chunk with the gain applied; updates the gain.
    std::vector<float> process(std::span<const float> chunk);

    // More than 0.1 s of 16 kHz samples, and at least one that is finite and not zero.
    static bool hasCapturedAudio(std::span<const float> samples);
};

} // namespace zindle
