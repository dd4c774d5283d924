#pragma once
// Whether a chunk of microphone audio holds speech, by its loudness: the root mean square of its samples, in
// single precision with the squares summed in order, at least 0.005. The ElevenLabs and OpenAI runs find their
// pauses with it. Any thread.

#include <cmath>
#include <vector>

namespace zindle {

inline bool isSpeech(const std::vector<float>& chunk)
{
    if (chunk.empty())
        return false;
    float sum = 0.0f;
    for (const float sample : chunk)
        sum += sample * sample;
    return std::sqrt(sum / float(chunk.size())) >= 0.005f;
}

} // namespace zindle
