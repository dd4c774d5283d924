/*
 * Loads a recording into one sample vector per channel, and cuts and softens samples for replay,
 * finding the cut before scaling so that a quiet replay keeps the same length.
 */
#include "AppStore/SpeedCheckSample.h"

#include "AudioIO/AudioFile.h"

#include <algorithm>
#include <cmath>

namespace zindle::SpeedCheckSample {

namespace {

constexpr float loudness = 0.008f;
constexpr std::size_t keptTail = 1280; // the last loud sample and the 1,279 after it
constexpr float quietGain = 0.02f;
constexpr std::int64_t readFrames = 16384;

} // namespace

Audio read(const QString& path)
{
    kvt::AudioFileReader reader(path);
    Audio audio{.sampleRate = reader.sampleRate()};
    audio.channels.resize(std::size_t(std::max(reader.channels(), 0)));
    // Without channels nothing is read, and the caller gets the empty list.
    while (!audio.channels.empty() && reader.read(readFrames, audio.channels) > 0) {}
    return audio;
}

std::vector<float> replayed(std::vector<float> samples, bool quiet)
{
    const auto lastLoud =
        std::find_if(samples.rbegin(), samples.rend(), [](float sample) { return std::abs(sample) > loudness; });
    if (lastLoud != samples.rend()) {
        // The reverse iterator's distance from the end is one more than the index: last loud
        // sample 2,000 gives 2,001 - 1.
        const std::size_t index = std::size_t(samples.rend() - lastLoud) - 1;
        // Index 2,000 keeps 3,280 samples; the minimum stops a late loud sample from padding the
        // end with zeros.
        samples.resize(std::min(samples.size(), index + keptTail));
    }
    if (quiet)
        for (float& sample : samples)
            sample *= quietGain;
    return samples;
}

} // namespace zindle::SpeedCheckSample
