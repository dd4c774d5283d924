#pragma once
// PCM, the decoded-audio record, and Resample: pure functions that bring sample buffers to the rate and channel
// layout a caller needs. The resampler interpolates straight lines and holds the last sample; it filters nothing, so
// downsampling aliases. The module's readers take only the rates of real audio, 8 kHz to 384 kHz, and refuse a file
// at any other; the resampler converts between any positive rates, up to an output of `largestOutput` samples.
// Any thread.

#include <cstddef>
#include <vector>

namespace kvt {

using Samples = std::vector<float>;
using ChannelSamples = std::vector<Samples>;

struct PCM
{
    Samples samples; // interleaved frame by frame
    double sampleRate = 0;
    int channels = 1;
};

namespace Resample {

constexpr double lowestRate = 8000;
constexpr double highestRate = 384000;
bool isSupportedRate(double rate);
// 8 GiB of samples, half a day of 48 kHz audio.
constexpr std::size_t largestOutput = std::size_t(1) << 31;

// The samples unchanged when a rate is not above 0, the rates are equal or there are fewer than two samples; empty
// when the output would be longer than `largestOutput`.
Samples linear(const Samples& samples, double from, double to);
Samples mixdownMono(const Samples& interleaved, int channels);
ChannelSamples deinterleave(const Samples& interleaved, int channels);
Samples interleave(const ChannelSamples& channels);
Samples toMono(const PCM& pcm, double sampleRate);
ChannelSamples toChannels(const PCM& pcm, double sampleRate);

} // namespace Resample

} // namespace kvt
