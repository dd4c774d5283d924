/*
 * Measures each chunk's rms and peak, derives the gain to reach by its last sample, and ramps
 * there from the gain kept from the chunk before.
 */
#include "Input/SpeechInputLevel.h"

#include <algorithm>
#include <cmath>

namespace zindle {
namespace {

constexpr float targetRms = 0.018f;
constexpr float quietRms = 0.00001f;
constexpr float maximumGain = 4.0f;
constexpr float peakCeiling = 0.98f;
constexpr std::size_t minimumSamples = 1600;

} // namespace

std::vector<float> SpeechInputLevel::process(std::span<const float> chunk)
{
    const std::size_t count = chunk.size();
    if (count == 0)
        return {};
    std::vector<float> output(chunk.begin(), chunk.end());
    float peak = 0;
    double squares = 0;
    for (float& sample : output) {
        // A NaN or infinity would spoil the sum of squares and with it the gain of the whole
        // chunk.
        if (!std::isfinite(sample))
            sample = 0;
        peak = std::max(peak, std::abs(sample));
        squares += double(sample) * sample;
    }
    const float rms = float(std::sqrt(squares / double(count)));
    // An rms of 0.006 wants a gain of 3, one of 0.001 is held to 4, and near silence wants 1.
    const float wanted = rms > quietRms ? std::clamp(targetRms / rms, 1.0f, maximumGain) : 1.0f;
    const float headroom = peak > 0 ? std::max(peakCeiling / peak, 1.0f) : 1.0f;
    const float end = std::min(headroom, wanted);
    // The peak limits the start too: coming from a gain of 4, a peak of 0.49 lets the ramp begin
    // at 2.
    const float start = std::min(gain, headroom);
    for (std::size_t i = 0; i < count; ++i) {
        const float ramp = start + (end - start) * float(i + 1) / float(count);
        output[i] = std::clamp(output[i] * ramp, -1.0f, 1.0f);
    }
    gain = end;
    return output;
}

bool SpeechInputLevel::hasCapturedAudio(std::span<const float> samples)
{
    return samples.size() > minimumSamples &&
        std::any_of(samples.begin(), samples.end(), [](float sample) { return std::isfinite(sample) && sample != 0; });
}

} // namespace zindle
