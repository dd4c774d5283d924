// The audio front end: the window's samples, one hop phase a channel, become normalised log-mel features.

#include "Networks/Parakeet/ParakeetNetworks.h"

#include <openvino/opsets/opset13.hpp>

#include <cmath>
#include <numbers>

namespace zindle::parakeet {

namespace ops = ov::opset13;
using graph::Floats;
using graph::integers;
using graph::scalar;
using graph::Value;

namespace {

double melOfHertz(double hertz)
{
    // The Slaney scale: linear below 1 kHz, logarithmic above.
    return hertz < 1000 ? 3 * hertz / 200 : 15 + std::log(hertz / 1000) * 27 / std::log(6.4);
}

double hertzOfMel(double mel)
{
    return mel < 15 ? 200 * mel / 3 : 1000 * std::exp((mel - 15) * std::log(6.4) / 27);
}

// [mels, bins]: triangles evenly spaced in mel up to half the sample rate, each scaled to unit area.
Floats melFilters(const Sizes& sizes)
{
    const std::int64_t bins = sizes.fftLength / 2 + 1;
    const double nyquist = double(sizes.sampleRate / 2);
    std::vector<double> edges(sizes.mels + 2);
    for (std::size_t i = 0; i < edges.size(); ++i)
        edges[i] = hertzOfMel(melOfHertz(nyquist) * double(i) / double(sizes.mels + 1));
    Floats filters{std::vector<float>(sizes.mels * bins), {sizes.mels, bins}};
    for (std::int64_t m = 0; m < sizes.mels; ++m) {
        for (std::int64_t bin = 0; bin < bins; ++bin) {
            const double frequency = nyquist * double(bin) / double(bins - 1);
            const double rising = (frequency - edges[m]) / (edges[m + 1] - edges[m]);
            const double falling = (edges[m + 2] - frequency) / (edges[m + 2] - edges[m + 1]);
            const float weight = float(std::max(0.0, std::min(rising, falling)));
            filters.values[m * bins + bin] = weight * float(2 / (edges[m + 2] - edges[m]));
        }
    }
    return filters;
}

// [2 × bins, 1, fft]: the real and imaginary rows of the DFT, times a symmetric Hann window centred in the frame.
Floats windowedFourierRows(const Sizes& sizes)
{
    const std::int64_t bins = sizes.fftLength / 2 + 1;
    const std::int64_t offset = (sizes.fftLength - sizes.windowLength) / 2;
    Floats rows{std::vector<float>(2 * bins * sizes.fftLength, 0.0f), {2 * bins, 1, sizes.fftLength}};
    for (std::int64_t k = 0; k < sizes.windowLength; ++k) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(k) / double(sizes.windowLength - 1));
        const std::int64_t n = offset + k;
        for (std::int64_t f = 0; f < bins; ++f) {
            const double angle = 2 * std::numbers::pi * double((f * n) % sizes.fftLength) / double(sizes.fftLength);
            rows.values[f * sizes.fftLength + n] = float(window * std::cos(angle));
            rows.values[(bins + f) * sizes.fftLength + n] = float(-window * std::sin(angle));
        }
    }
    return rows;
}

// [1, hop, 1, rows] with sample p at (p mod hop, p div hop) → [1, 1, padded samples].
Value interleavedSamples(const Value& rows, const Sizes& sizes)
{
    auto byRow = std::make_shared<ops::Reshape>(rows, integers({sizes.hopLength, sizes.rows}), false);
    auto inOrder = std::make_shared<ops::Transpose>(byRow, integers({1, 0}));
    auto flat = std::make_shared<ops::Reshape>(inOrder, integers({1, 1, -1}), false);
    return graph::sliceAxis(flat, 2, integers({0}), integers({sizes.paddedSamples}));
}

// y[t] = x[t] − k x[t − 1], with x[−1] = 0.
Value preemphasise(const Value& samples, float coefficient)
{
    return graph::convolution(samples, Floats{{-coefficient, 1.0f}, {1, 1, 2}}, std::nullopt, {{1}, {0}});
}

Value padLeft(const Value& x, std::int64_t count)
{
    return std::make_shared<ops::Pad>(x, integers({0, 0, count}), integers({0, 0, 0}),
        ops::Constant::create(ov::element::f32, {}, {0.0f}), ov::op::PadMode::CONSTANT);
}

// [1, bins, frames]: squared magnitudes of the windowed frames.
Value powerSpectrum(const Value& samples, const Sizes& sizes)
{
    auto parts =
        graph::convolution(samples, windowedFourierRows(sizes), std::nullopt, {{std::size_t(sizes.hopLength)}, {0}});
    auto squared = std::make_shared<ops::Multiply>(parts, parts);
    auto halves = std::make_shared<ops::Split>(squared, ops::Constant::create(ov::element::i64, {}, {1}), 2);
    return std::make_shared<ops::Add>(halves->output(0), halves->output(1));
}

// Each channel's mean and deviation (with n − 1) over the frames the mask marks; zero after them.
Value normalisePerChannel(const Value& features, const Value& mask)
{
    auto count = std::make_shared<ops::ReduceSum>(mask, integers({2}), true);
    auto masked = std::make_shared<ops::Multiply>(features, mask);
    auto mean = std::make_shared<ops::Divide>(std::make_shared<ops::ReduceSum>(masked, integers({2}), true), count);
    auto centred = std::make_shared<ops::Multiply>(std::make_shared<ops::Subtract>(features, mean), mask);
    auto squares =
        std::make_shared<ops::ReduceSum>(std::make_shared<ops::Multiply>(centred, centred), integers({2}), true);
    // One valid frame has no deviation; divide by at least 1 rather than by zero.
    auto degrees = std::make_shared<ops::Maximum>(std::make_shared<ops::Subtract>(count, scalar(1.0f)), scalar(1.0f));
    auto deviation = std::make_shared<ops::Sqrt>(std::make_shared<ops::Divide>(squares, degrees));
    auto scaled = std::make_shared<ops::Divide>(centred, std::make_shared<ops::Add>(deviation, scalar(1e-5f)));
    return std::make_shared<ops::Multiply>(scaled, mask);
}

} // namespace

std::shared_ptr<ov::Model> melNetwork(const Sizes& sizes)
{
    auto rows = std::make_shared<ops::Parameter>(
        ov::element::f16, ov::Shape{1, std::size_t(sizes.hopLength), 1, std::size_t(sizes.rows)});
    auto melMask = std::make_shared<ops::Parameter>(ov::element::f16, ov::Shape{1, 1, 1, std::size_t(sizes.melFrames)});
    rows->output(0).set_names({"audio_rows"});
    melMask->output(0).set_names({"mel_mask"});

    const Value samples = interleavedSamples(std::make_shared<ops::Convert>(rows, ov::element::f32), sizes);
    const Value emphasised = preemphasise(padLeft(samples, 1), float(sizes.preemphasis));
    const Value power = powerSpectrum(emphasised, sizes);
    auto filters = graph::constant(melFilters(sizes));
    auto mel = std::make_shared<ops::MatMul>(filters, power); // [1, mels, frames]
    auto logMel = std::make_shared<ops::Log>(std::make_shared<ops::Add>(mel, scalar(std::ldexp(1.0f, -24))));
    auto mask = std::make_shared<ops::Reshape>(
        std::make_shared<ops::Convert>(melMask, ov::element::f32), integers({1, 1, sizes.melFrames}), false);
    const Value features = normalisePerChannel(logMel, mask);
    auto shaped = std::make_shared<ops::Reshape>(features, integers({1, sizes.mels, 1, sizes.melFrames}), false);
    return graph::namedModel({{"mel", std::make_shared<ops::Convert>(shaped, ov::element::f16)}}, {rows, melMask});
}

} // namespace zindle::parakeet
