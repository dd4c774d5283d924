#pragma once
// PCM, the decoded-audio record, and Resample: pure functions that bring sample buffers to the rate and channel
// layout a caller needs. The resampler interpolates straight lines and holds the last sample; it filters nothing, so
// downsampling aliases. Rates are those of real audio, 8 kHz to 384 kHz, so that no output is more than 48 times its
// input; the module's readers refuse a file at any other rate. Any thread.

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

// Empty when either rate is not supported.
Samples linear(const Samples& samples, double from, double to);
Samples mixdownMono(const Samples& interleaved, int channels);
ChannelSamples deinterleave(const Samples& interleaved, int channels);
Samples interleave(const ChannelSamples& channels);
Samples toMono(const PCM& pcm, double sampleRate);
ChannelSamples toChannels(const PCM& pcm, double sampleRate);

} // namespace Resample

} // namespace kvt
