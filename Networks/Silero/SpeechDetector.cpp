/*
 * Gives a speech probability for each fixed-size piece of audio, using a recurrent network whose
 * state passes from piece to piece. The compiled network is shared among detectors, while each has
 * its own request, audio window and state. Pieces must therefore go through one detector in order,
 * and one call at a time.
 */
#include "Networks/Silero/SpeechDetector.h"

#include "Support/Async/Failure.h"

#include <openvino/openvino.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace zindle {

namespace {

constexpr int contextSamples = 64;
// Each inference sees the end of the previous window in front of the new piece.
constexpr int windowSamples = contextSamples + SpeechDetector::pieceSamples;
constexpr int stateValues = 2 * 1 * 128;

} // namespace

// The network as loaded for the CPU, which every detector made from it shares.
struct SpeechDetector::Loaded
{
    // Members are destroyed in reverse order, so the compiled network goes before the core it came
    // from.
    ov::Core core;
    ov::CompiledModel compiled;
};

// The request's tensors point into these members, so the struct must stay at one address while the
// request lives; the detector holds it by pointer.
struct SpeechDetector::Network
{
    std::shared_ptr<Loaded> loaded;
    ov::InferRequest request;
    std::array<float, windowSamples> window{};
    std::array<float, stateValues> state{};
    std::array<float, stateValues> nextState{};
    float probability = 0;
    std::int64_t rate = sampleRate;
};

std::shared_ptr<SpeechDetector::Loaded> SpeechDetector::load(const QString& modelPath)
{
    try {
        auto loaded = std::make_shared<Loaded>();
        std::shared_ptr<ov::Model> model = loaded->core.read_model(modelPath.toStdString());
        // Fixes the input shapes to those of the buffers that the constructor binds.
        model->reshape({{"input", ov::PartialShape{1, windowSamples}}, {"state", ov::PartialShape{2, 1, 128}}});
        // One piece is too small to share among threads; one thread runs it fastest and leaves the rest alone.
        loaded->compiled = loaded->core.compile_model(model, "CPU", ov::inference_num_threads(1),
            ov::hint::performance_mode(ov::hint::PerformanceMode::LATENCY), ov::hint::enable_cpu_pinning(false));
        return loaded;
    } catch (const std::exception&) {
        throw Failure(QStringLiteral("The speech detector could not be loaded."));
    }
}

SpeechDetector::SpeechDetector(const QString& modelPath) : SpeechDetector(load(modelPath))
{}

SpeechDetector::SpeechDetector(std::shared_ptr<Loaded> loaded) : network_(std::make_unique<Network>())
{
    Network& n = *network_;
    n.loaded = std::move(loaded);
    try {
        // A request of its own: the compiled network serves several at once.
        n.request = n.loaded->compiled.create_infer_request();
        // These tensors wrap the given memory without copying: an inference reads `window` and
        // `state` and writes `probability` and `nextState` directly.
        n.request.set_tensor("input", ov::Tensor(ov::element::f32, {1, windowSamples}, n.window.data()));
        n.request.set_tensor("state", ov::Tensor(ov::element::f32, {2, 1, 128}, n.state.data()));
        n.request.set_tensor("sr", ov::Tensor(ov::element::i64, ov::Shape{}, &n.rate));
        n.request.set_tensor("output", ov::Tensor(ov::element::f32, {1, 1}, &n.probability));
        n.request.set_tensor("stateN", ov::Tensor(ov::element::f32, {2, 1, 128}, n.nextState.data()));
    } catch (const std::exception&) {
        throw Failure(QStringLiteral("The speech detector could not be loaded."));
    }
}

// Shares the loaded network but starts with zeroed window and state, carrying over nothing this
// detector has heard.
std::unique_ptr<SpeechDetector> SpeechDetector::another() const
{
    return std::unique_ptr<SpeechDetector>(new SpeechDetector(network_->loaded));
}

SpeechDetector::~SpeechDetector() = default;

// Clearing both buffers makes the result independent of earlier calls; `carryOn` alone continues
// from them.
std::vector<float> SpeechDetector::probabilities(std::span<const float> samples)
{
    network_->window.fill(0);
    network_->state.fill(0);
    return carryOn(samples);
}

// Only the last call of a stream should have a length that is no multiple of `pieceSamples`, as
// the padding would otherwise put silence in the middle. Empty input gives an empty result and
// leaves the state alone.
std::vector<float> SpeechDetector::carryOn(std::span<const float> samples)
{
    Network& n = *network_;
    std::vector<float> result;
    // Rounded up, because a piece begun counts as a whole one.
    result.reserve((samples.size() + pieceSamples - 1) / pieceSamples);
    for (std::size_t start = 0; start < samples.size(); start += pieceSamples) {
        // The last piece's context slides in front of the new samples; a short last piece ends in silence.
        std::copy(n.window.end() - contextSamples, n.window.end(), n.window.begin());
        const std::size_t count = std::min<std::size_t>(pieceSamples, samples.size() - start);
        auto piece = n.window.begin() + contextSamples;
        std::copy_n(samples.begin() + std::ptrdiff_t(start), count, piece);
        std::fill(piece + std::ptrdiff_t(count), n.window.end(), 0.0f);
        n.request.infer();
        // Copied, not swapped by pointer, because the request stays bound to both arrays: one is
        // its input, the other its output.
        n.state = n.nextState;
        result.push_back(n.probability);
    }
    return result;
}

// One piece at or above the threshold is enough; an empty list shows none, and infinities or NaN
// do not count.
bool SpeechDetector::showsSpeech(const std::vector<float>& probabilities)
{
    return std::any_of(
        probabilities.begin(), probabilities.end(), [](float p) { return std::isfinite(p) && p >= speechProbability; });
}

} // namespace zindle
