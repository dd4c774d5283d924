/*
 * Computes cue samples from sine waves shaped by envelopes. The start and finish cues share one
 * sweep with different figures, while the delivered cue repeats a single tap shape. Nothing is
 * random or stored, so a cue has the same samples on each call.
 */
#include "Feedback/CueTone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zindle {
namespace {

constexpr double pi = std::numbers::pi;

// The count is in samples, the length in seconds and both frequencies in hertz. Count and length
// must agree, as in 1840 / 16000 = 0.115: a time beyond the length would give the decay a negative
// base and so NaN.
struct Sweep
{
    int count;
    double length;
    double from;
    double to;
};

std::vector<float> sweep(Sweep cue)
{
    std::vector<float> samples(size_t(cue.count));
    for (int i = 0; i < cue.count; ++i) {
        const double t = double(i) / cueSampleRate;
        const double attack = std::sin(std::min(t / 0.012, 1.0) * pi / 2);
        const double decay = std::pow(1 - t / cue.length, 2.2);
        // The integral of a frequency moving linearly between the two ends; multiplying the
        // current frequency by t instead would overshoot the end pitch.
        const double phase = 2 * pi * (cue.from * t + (cue.to - cue.from) * t * t / (2 * cue.length));
        const double harmonic = std::exp(-45 * t) * 0.18 * std::sin(2 * phase);
        samples[size_t(i)] = float(decay * attack * attack * (std::sin(phase) + harmonic) * 0.095);
    }
    return samples;
}

// Two taps of 75 ms, 90 ms apart; the buffer ends one sample before the second tap would.
std::vector<float> taps()
{
    constexpr int count = 2639;
    constexpr double fundamental = 392;
    constexpr double overtoneBase = 392;
    std::vector<float> samples(count);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / cueSampleRate;
        const double u = t >= 0.09 ? t - 0.09 : t;
        // The gap keeps the zeros the vector began with. The first tap fills samples 0 to 1199 and
        // the second starts at 1440.
        if (u >= 0.075)
            continue;
        const double envelope = std::sin(pi * u / 0.075);
        const double tone = std::sin(2 * pi * fundamental * u) + 0.1 * std::sin(2 * pi * 2 * overtoneBase * u);
        samples[size_t(i)] = float(envelope * envelope * tone * 0.14);
    }
    return samples;
}

} // namespace

std::vector<float> cueSamples(CueTone tone)
{
    switch (tone) {
    case CueTone::start:
        return sweep({1840, 0.115, 440, 554.37});
    case CueTone::finish:
        return sweep({2320, 0.145, 392, 293.66});
    case CueTone::delivered:
        return taps();
    }
    return {};
}

} // namespace zindle
