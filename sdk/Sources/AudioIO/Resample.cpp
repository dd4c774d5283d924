/*
 * Converts sample buffers between rates and channel layouts without keeping state between calls.
 * Mono output is mixed down first and then resampled once, while separate channels are split first
 * and resampled one by one. Buffers are handled in whole frames, so samples left over after the
 * last full frame are dropped.
 */
#include "AudioIO/Resample.h"

#include <algorithm>
#include <cmath>

namespace kvt::Resample {

bool isSupportedRate(double rate)
{
    return rate >= lowestRate && rate <= highestRate;
}

Samples linear(const Samples& samples, double from, double to)
{
    // The negated comparisons also catch NaN rates, and two samples are the fewest that give a
    // line to interpolate.
    if (!(from > 0) || !(to > 0) || from == to || samples.size() < 2)
        return samples;
    // Two samples from 48000 to 8000 Hz give 0.33, which rounds to 0 and so returns an empty list.
    const double length = std::round(to / from * double(samples.size())); // std::round takes halves away from zero
    // A ratio that no recording has would make an output of any size (1 Hz to 16 kHz multiplies it by 16000); past
    // the bound the allocation alone would exhaust memory.
    if (!(length > 0) || length > double(largestOutput))
        return {};
    const auto count = std::size_t(length);
    const double step = from / to;
    const std::size_t lastWhole = samples.size() - 1;
    Samples output(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double position = step * double(i);
        const auto whole = std::size_t(position);
        // Past the last pair there is no right neighbour. Two samples from 8000 to 16000 Hz give
        // positions 0, 0.5, 1 and 1.5; the first two interpolate and the last two repeat the final
        // sample.
        if (whole < lastWhole) {
            const float fraction = float(position - double(whole));
            output[i] = (1.0f - fraction) * samples[whole] + samples[whole + 1] * fraction;
        } else {
            output[i] = samples.back();
        }
    }
    return output;
}

Samples mixdownMono(const Samples& interleaved, int channels)
{
    if (channels < 2)
        return interleaved;
    const auto width = std::size_t(channels);
    if (interleaved.size() < width)
        return {};
    // Five stereo samples make two frames; the fifth is ignored.
    const std::size_t frames = interleaved.size() / width;
    const float scale = 1.0f / float(channels);
    Samples output(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (std::size_t channel = 0; channel < width; ++channel)
            sum += interleaved[frame * width + channel];
        output[frame] = scale * sum;
    }
    return output;
}

ChannelSamples deinterleave(const Samples& interleaved, int channels)
{
    if (channels < 2)
        return {interleaved};
    const auto width = std::size_t(channels);
    ChannelSamples output(width);
    // Less than one frame still yields one empty list per channel, so callers can index every
    // channel.
    if (interleaved.size() < width)
        return output;
    const std::size_t frames = interleaved.size() / width;
    for (std::size_t channel = 0; channel < width; ++channel) {
        output[channel].resize(frames);
        for (std::size_t frame = 0; frame < frames; ++frame)
            output[channel][frame] = interleaved[channel + width * frame];
    }
    return output;
}

Samples interleave(const ChannelSamples& channels)
{
    if (channels.empty())
        return {};
    if (channels.size() == 1)
        return channels.front();
    // The shortest channel sets the length, which keeps the reads below in bounds; longer channels
    // are cut.
    std::size_t frames = channels.front().size();
    for (const Samples& channel : channels)
        frames = std::min(frames, channel.size());
    const std::size_t width = channels.size();
    Samples output(width * frames);
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (std::size_t channel = 0; channel < width; ++channel)
            output[channel + width * frame] = channels[channel][frame];
    return output;
}

Samples toMono(const PCM& pcm, double sampleRate)
{
    return linear(mixdownMono(pcm.samples, pcm.channels), pcm.sampleRate, sampleRate);
}

ChannelSamples toChannels(const PCM& pcm, double sampleRate)
{
    // All channels have equal length here, so resampling them separately keeps them equal.
    ChannelSamples channels = deinterleave(pcm.samples, pcm.channels);
    for (Samples& channel : channels)
        channel = linear(channel, pcm.sampleRate, sampleRate);
    return channels;
}

} // namespace kvt::Resample
