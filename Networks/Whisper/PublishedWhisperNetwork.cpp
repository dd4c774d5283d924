/*
 * Assembles two OpenVINO graphs from a model folder's sizes and weights, compiles them for the CPU
 * and keeps one inference request for each. The sizes are read first, because weight lookups check
 * shapes against them. The encoder graph runs from raw samples through log-mel features and the
 * encoder layers to cross-attention keys and values; the decoder graph takes those as inputs
 * beside the tokens. Names such as "keys0" and "values0" tie the graphs together, and encode()
 * hands the tensors over by them, so it must run before nextTokenLogits() or lastFeatures() can
 * say anything about a window.
 */
#include "Networks/Whisper/PublishedWhisperNetwork.h"

#include "Networks/Graph/Layers.h"
#include "Networks/Graph/Safetensors.h"

#include "Support/Async/Cores.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QDir>

#include <openvino/opsets/opset13.hpp>
#include <openvino/runtime/core.hpp>

#include <cmath>
#include <numbers>

namespace zindle {

namespace ops = ov::opset13;
using graph::Floats;
using graph::integers;
using graph::scalar;
using graph::Value;

namespace {

const QString loadFailure = QStringLiteral("The speech model could not be loaded.");

// Reads one size and rejects values outside 1 to 1,000,000. The lower bound matters because sizes
// are used as divisors (width by heads); the upper one keeps products of two sizes far within 64
// bits.
std::int64_t positive(const JsonReader& reader, const char* key)
{
    const qint64 value = reader.integer(QLatin1String(key));
    if (value < 1 || value > 1'000'000)
        throw JsonFailure(QStringLiteral("The model's configuration has an impossible %1.").arg(QLatin1String(key)));
    return value;
}

// Gathers the sizes that both graphs are built from. A missing or inconsistent entry ends in an
// exception here, before the weights are opened.
WhisperSizes readSizes(const QString& folder)
{
    const JsonReader config(parseJsonObject(readWholeFile(QDir(folder).filePath(QStringLiteral("config.json")))));
    if (config.string(QLatin1String("model_type")) != QLatin1String("whisper"))
        throw JsonFailure(QStringLiteral("The folder holds another kind of model."));
    WhisperSizes sizes;
    sizes.mels = positive(config, "num_mel_bins");
    sizes.width = positive(config, "d_model");
    sizes.heads = positive(config, "encoder_attention_heads");
    sizes.encoderLayers = positive(config, "encoder_layers");
    sizes.decoderLayers = positive(config, "decoder_layers");
    sizes.vocabulary = positive(config, "vocab_size");
    sizes.audioPositions = positive(config, "max_source_positions");
    sizes.textPositions = positive(config, "max_target_positions");
    // One head count serves both graphs, so encoder and decoder must agree on it, and it must
    // divide the width: 384 / 6 gives heads of 64. The second convolution halves the frames, so
    // 3000 mel frames need exactly 1500 audio positions.
    if (sizes.width % sizes.heads != 0 || positive(config, "decoder_attention_heads") != sizes.heads ||
        sizes.audioPositions * 2 != PublishedWhisperNetwork::melFrames)
        throw JsonFailure(QStringLiteral("The model's configuration does not describe a Whisper model."));
    return sizes;
}

// The weights of one file, named without the prefix that some publishers put before every name.
class Weights
{
public:
    // Looks for one tensor under its prefixed name to decide how the file names its weights; the
    // methods below then take names without the prefix.
    explicit Weights(const QString& path) : file_(path)
    {
        if (file_.find(QStringLiteral("model.encoder.conv1.weight")))
            prefix_ = QStringLiteral("model.");
    }

    bool has(const QString& name) const { return file_.find(prefix_ + name) != nullptr; }
    std::int64_t rows(const QString& name) const { return file_.at(prefix_ + name).shape.front(); }

    Floats floats(const QString& name, const std::vector<std::int64_t>& shape) const
    {
        // The whole shape must match, rank included: {384, 1} does not pass for {384}. A
        // configuration that disagrees with the weights therefore fails while the graph is being
        // built, not during inference.
        const WeightTensor& tensor = file_.at(prefix_ + name);
        if (tensor.shape != shape)
            throw WeightsError(QStringLiteral("The weight %1 has an unexpected shape.").arg(name));
        return {floatValues(tensor), tensor.shape};
    }

    Value matrix(const QString& name, std::int64_t rows, std::int64_t columns) const
    {
        return graph::constant(floats(name, {rows, columns}));
    }
    Value vector(const QString& name, std::int64_t length) const { return graph::constant(floats(name, {length})); }

private:
    SafetensorsFile file_;
    QString prefix_;
};

// The two branches meet at 1000 Hz, where 3 × 1000 / 200 is 15 mel. 8000 Hz gives 15 + ln 8 × 27 /
// ln 6.4, about 45.2 mel.
double melOfHertz(double hertz)
{
    // The Slaney scale: linear below 1 kHz, logarithmic above.
    return hertz < 1000 ? 3 * hertz / 200 : 15 + std::log(hertz / 1000) * 27 / std::log(6.4);
}

// The inverse of melOfHertz(), and it must stay so: melFilters() spaces its edges in mel and turns
// them back to hertz here. Both branches give 1000 Hz at 15 mel.
double hertzOfMel(double mel)
{
    return mel < 15 ? 200 * mel / 3 : 1000 * std::exp((mel - 15) * std::log(6.4) / 27);
}

// A real signal's spectrum of 400 points has 201 distinct bins, 0 to 200, which lie 40 Hz apart at
// 16 kHz.
constexpr std::int64_t bins = PublishedWhisperNetwork::fftLength / 2 + 1;

// [mels, bins]: triangles evenly spaced in mel up to 8 kHz, each scaled to unit area.
Floats melFilters(std::int64_t mels)
{
    const double nyquist = WhisperNetwork::sampleRate / 2.0;
    // Filter m rises from edge m to edge m + 1 and falls to edge m + 2, so neighbours overlap and
    // there are two more edges than filters. For 80 mels the first three lie near 0, 37.2 and 74.5
    // Hz.
    std::vector<double> edges(std::size_t(mels + 2));
    for (std::size_t i = 0; i < edges.size(); ++i)
        edges[i] = hertzOfMel(melOfHertz(nyquist) * double(i) / double(mels + 1));
    Floats filters{std::vector<float>(std::size_t(mels * bins)), {mels, bins}};
    for (std::int64_t m = 0; m < mels; ++m) {
        for (std::int64_t bin = 0; bin < bins; ++bin) {
            const double frequency = nyquist * double(bin) / double(bins - 1);
            const double rising = (frequency - edges[m]) / (edges[m + 1] - edges[m]);
            const double falling = (edges[m + 2] - frequency) / (edges[m + 2] - edges[m + 1]);
            // The lower of the two slopes is the triangle, and the clamp at zero removes
            // everything outside it. In filter 0 of 80, bin 1 (40 Hz) has rising 1.07 and falling
            // 0.93, so its weight is 0.93.
            const float weight = float(std::max(0.0, std::min(rising, falling)));
            // A triangle of height 1 over a base of b hertz has the area b / 2, so the factor 2 /
            // b brings it to 1. Without it the wide upper filters would give larger values than
            // the narrow lower ones.
            filters.values[std::size_t(m * bins + bin)] = weight * float(2 / (edges[m + 2] - edges[m]));
        }
    }
    return filters;
}

// [2 × bins, 1, fft]: the real and imaginary rows of the DFT, times a periodic Hann window.
Floats windowedFourierRows()
{
    // The rows are laid out as convolution kernels: 402 output channels, one input channel, 400
    // taps. The first 201 channels hold the cosines and the next 201 the sines, an order that
    // logMelFeatures() relies on when it splits them.
    constexpr std::int64_t length = PublishedWhisperNetwork::fftLength;
    Floats rows{std::vector<float>(std::size_t(2 * bins * length)), {2 * bins, 1, length}};
    for (std::int64_t n = 0; n < length; ++n) {
        // Dividing by the length, not by the length less one, makes the window periodic: it is 0
        // at n = 0 and reaches 1 at n = 200.
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / double(length));
        for (std::int64_t f = 0; f < bins; ++f) {
            // Whole turns are removed in integers before the angle is formed, which keeps it below
            // 2π and the rounding small. For f = 200 and n = 399, 79800 % 400 leaves 200, an angle
            // of π.
            const double angle = 2 * std::numbers::pi * double((f * n) % length) / double(length);
            rows.values[std::size_t(f * length + n)] = float(window * std::cos(angle));
            rows.values[std::size_t((bins + f) * length + n)] = float(-window * std::sin(angle));
        }
    }
    return rows;
}

// [1, mels, frames] log-mel features of a window, scaled as the model was trained: log10 with a floor, no more than
// 8 below the window's loudest value, then shifted and scaled to about −1 to 1.
Value logMelFeatures(const Value& samples, std::int64_t mels)
{
    constexpr std::int64_t half = PublishedWhisperNetwork::fftLength / 2;
    auto framed = std::make_shared<ops::Reshape>(samples, integers({1, 1, -1}), false);
    // Reflecting 200 samples at each end centres frame t on sample 160 × t. The 480000 samples
    // become 480400, which yields (480400 − 400) / 160 + 1 = 3001 frames. The constant 0 is a fill
    // value that reflection does not use.
    auto padded = std::make_shared<ops::Pad>(framed, integers({0, 0, half}), integers({0, 0, half}),
        ops::Constant::create(ov::element::f32, {}, {0.0f}), ov::op::PadMode::REFLECT);
    auto parts = graph::convolution(
        padded, windowedFourierRows(), std::nullopt, {{std::size_t(PublishedWhisperNetwork::hopLength)}, {0}});
    auto squared = std::make_shared<ops::Multiply>(parts, parts);
    // Channels 0 to 200 are squared real parts and 201 to 400 + 1 squared imaginary parts; adding
    // the halves gives the power of each bin, without a square root.
    auto halves = std::make_shared<ops::Split>(squared, ops::Constant::create(ov::element::i64, {}, {1}), 2);
    auto power = std::make_shared<ops::Add>(halves->output(0), halves->output(1));
    // The centred frames number one more than the features; the last is dropped.
    auto frames = graph::sliceAxis(power, 2, integers({0}), integers({PublishedWhisperNetwork::melFrames}));
    auto mel = std::make_shared<ops::MatMul>(graph::constant(melFilters(mels)), frames);
    // The floor of 1e-10 keeps the logarithm finite for digital silence, where it gives −10. The
    // factor 1 / ln 10 turns the natural logarithm into log10.
    auto logMel =
        std::make_shared<ops::Multiply>(std::make_shared<ops::Log>(std::make_shared<ops::Maximum>(mel, scalar(1e-10f))),
            scalar(float(1 / std::log(10.0))));
    // The maximum is taken over all mels and frames of the window, so the scaling depends on the
    // whole window. With a loudest value of 0, the range −8 to 0 becomes −1 to 1; an all-zero
    // window stays at −10 and becomes −1.5.
    auto loudest = std::make_shared<ops::ReduceMax>(logMel, integers({1, 2}), true);
    auto floored = std::make_shared<ops::Maximum>(logMel, std::make_shared<ops::Subtract>(loudest, scalar(8.0f)));
    return std::make_shared<ops::Multiply>(std::make_shared<ops::Add>(floored, scalar(4.0f)), scalar(0.25f));
}

Value gelu(const Value& x)
{
    return std::make_shared<ops::Gelu>(x);
}

// [1, time, width] → [1, heads, time, width / heads], and back.
Value splitHeads(const Value& x, std::int64_t heads)
{
    // In this reshape a 0 keeps the input's dimension and −1 takes what is left, so time may vary
    // from run to run. Width 384 with 6 heads gives 64 for each head.
    auto split = std::make_shared<ops::Reshape>(x, integers({0, 0, heads, -1}), true);
    return std::make_shared<ops::Transpose>(split, integers({0, 2, 1, 3}));
}

Value mergeHeads(const Value& x)
{
    // Swapping axes 1 and 2 undoes the swap in splitHeads(). It must come before the reshape, or
    // values of different time steps would be joined into one vector.
    auto ordered = std::make_shared<ops::Transpose>(x, integers({0, 2, 1, 3}));
    return std::make_shared<ops::Reshape>(ordered, integers({0, 0, -1}), true);
}

// Turns weight names into the layers that both stacks share. It holds references only, so the
// weights and sizes must outlive it; both graph functions use it as a local.
class Builder
{
public:
    Builder(const Weights& weights, const WhisperSizes& sizes) : weights_(weights), sizes_(sizes) {}

    Value layerNorm(const Value& x, const QString& name) const
    {
        return graph::layerNorm(x, weights_.floats(name + QStringLiteral(".weight"), {sizes_.width}),
            weights_.floats(name + QStringLiteral(".bias"), {sizes_.width}));
    }

    Value projection(const Value& x, const QString& name, bool bias = true) const
    {
        const Value weight = weights_.matrix(name + QStringLiteral(".weight"), sizes_.width, sizes_.width);
        if (!bias)
            return graph::linear(x, weight);
        return graph::linear(x, weight, weights_.vector(name + QStringLiteral(".bias"), sizes_.width));
    }

    // The keys and values of an attention, split into heads: the key projection has no bias.
    std::pair<Value, Value> keysAndValues(const Value& x, const QString& attention) const
    {
        return {splitHeads(projection(x, attention + QStringLiteral(".k_proj"), false), sizes_.heads),
            splitHeads(projection(x, attention + QStringLiteral(".v_proj")), sizes_.heads)};
    }

    // Takes ready-made keys and values, so the same code serves self-attention, where they come
    // from x, and cross-attention, where they come from the encoder's run. With causal set, a
    // position sees only itself and those before it.
    Value attention(const Value& x, const QString& name, const Value& keys, const Value& values, bool causal) const
    {
        const Value queries = splitHeads(projection(x, name + QStringLiteral(".q_proj")), sizes_.heads);
        const Value mixed = std::make_shared<ops::ScaledDotProductAttention>(queries, keys, values, causal);
        return projection(mergeHeads(mixed), name + QStringLiteral(".out_proj"));
    }

    Value selfAttention(const Value& x, const QString& name, bool causal) const
    {
        const auto [keys, values] = keysAndValues(x, name);
        return attention(x, name, keys, values, causal);
    }

    Value feedForward(const Value& x, const QString& layer) const
    {
        // The inner width is not among the sizes read from the configuration, so it comes from the
        // first matrix's row count. The other three weights are then checked against it.
        const std::int64_t inner = weights_.rows(layer + QStringLiteral(".fc1.weight"));
        const Value hidden =
            gelu(graph::linear(x, weights_.matrix(layer + QStringLiteral(".fc1.weight"), inner, sizes_.width),
                weights_.vector(layer + QStringLiteral(".fc1.bias"), inner)));
        return graph::linear(hidden, weights_.matrix(layer + QStringLiteral(".fc2.weight"), sizes_.width, inner),
            weights_.vector(layer + QStringLiteral(".fc2.bias"), sizes_.width));
    }

    const Weights& weights_;
    const WhisperSizes& sizes_;
};

QString layer(const char* stack, std::int64_t index)
{
    return QStringLiteral("%1.layers.%2").arg(QLatin1String(stack)).arg(index);
}

// audio [windowSamples] → features, and for each decoder layer the keys and values of its cross-attention.
std::shared_ptr<ov::Model> encoderNetwork(const Weights& weights, const WhisperSizes& sizes)
{
    const Builder build(weights, sizes);
    auto audio =
        std::make_shared<ops::Parameter>(ov::element::f32, ov::Shape{std::size_t(WhisperNetwork::windowSamples)});
    audio->output(0).set_names({"audio"});
    const Value features = logMelFeatures(audio, sizes.mels);

    const auto convolution = [&](const Value& x, const char* name, std::int64_t in, std::size_t stride) {
        const QString base = QStringLiteral("encoder.%1").arg(QLatin1String(name));
        return gelu(graph::convolution(x, weights.floats(base + QStringLiteral(".weight"), {sizes.width, in, 3}),
            weights.floats(base + QStringLiteral(".bias"), {sizes.width}), {{stride}, {1}}));
    };
    // With kernel 3 and padding 1, the first convolution keeps 3000 frames and the second, with
    // stride 2, leaves 1500. That is the row count of the position table added next.
    const Value subsampled = convolution(convolution(features, "conv1", sizes.mels, 1), "conv2", sizes.width, 2);
    Value x = std::make_shared<ops::Add>(std::make_shared<ops::Transpose>(subsampled, integers({0, 2, 1})),
        weights.matrix(QStringLiteral("encoder.embed_positions.weight"), sizes.audioPositions, sizes.width));
    for (std::int64_t index = 0; index < sizes.encoderLayers; ++index) {
        const QString base = layer("encoder", index);
        // Each sublayer normalises its input and adds its result to the unnormalised x. The
        // stack's output is therefore normalised once more after the last layer.
        x = std::make_shared<ops::Add>(x,
            build.selfAttention(build.layerNorm(x, base + QStringLiteral(".self_attn_layer_norm")),
                base + QStringLiteral(".self_attn"), false));
        x = std::make_shared<ops::Add>(
            x, build.feedForward(build.layerNorm(x, base + QStringLiteral(".final_layer_norm")), base));
    }
    const Value encoded = build.layerNorm(x, QStringLiteral("encoder.layer_norm"));

    // The list holds plain character pointers, so the strings behind them must live until the
    // model has been named. That is why the layer names below are kept in a static list and not in
    // temporaries.
    std::vector<std::pair<const char*, Value>> outputs{{"features", features}};
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int index = 0; index < 64; ++index) {
            list.push_back("keys" + std::to_string(index));
            list.push_back("values" + std::to_string(index));
        }
        return list;
    }();
    for (std::int64_t index = 0; index < sizes.decoderLayers; ++index) {
        // These projections use decoder weights but depend only on the audio. Computing them in
        // the encoder graph means they run once for a window and not again for each token.
        const auto [keys, values] =
            build.keysAndValues(encoded, layer("decoder", index) + QStringLiteral(".encoder_attn"));
        outputs.emplace_back(names[std::size_t(2 * index)].c_str(), keys);
        outputs.emplace_back(names[std::size_t(2 * index + 1)].c_str(), values);
    }
    return graph::namedModel(outputs, {audio});
}

// tokens [1, T], and the cross-attention keys and values of each layer → the scores of the token after the last.
std::shared_ptr<ov::Model> decoderNetwork(const Weights& weights, const WhisperSizes& sizes)
{
    const Builder build(weights, sizes);
    auto tokens = std::make_shared<ops::Parameter>(ov::element::i64, ov::PartialShape{1, -1});
    tokens->output(0).set_names({"tokens"});
    std::vector<std::shared_ptr<ov::Node>> parameters{tokens};
    const std::int64_t depth = sizes.width / sizes.heads;
    // Adds one graph input of fixed shape [1, heads, audio positions, depth], the shape in which
    // the encoder puts out its keys and values. It also records the input in the parameter list,
    // which must be complete when the model is made at the end.
    const auto crossInput = [&](const std::string& name) {
        auto input = std::make_shared<ops::Parameter>(ov::element::f32,
            ov::Shape{1, std::size_t(sizes.heads), std::size_t(sizes.audioPositions), std::size_t(depth)});
        input->output(0).set_names({name});
        parameters.push_back(input);
        return Value(input);
    };

    const Value embedding =
        weights.matrix(QStringLiteral("decoder.embed_tokens.weight"), sizes.vocabulary, sizes.width);
    // The token count is read inside the graph, so one compiled model takes prefixes of different
    // lengths. It picks the first T rows of the position table, which limits T to textPositions.
    const Value count = graph::dimension(tokens, 1);
    const Value positions = graph::sliceAxis(
        weights.matrix(QStringLiteral("decoder.embed_positions.weight"), sizes.textPositions, sizes.width), 0,
        integers({0}), count);
    Value x = std::make_shared<ops::Add>(
        std::make_shared<ops::Gather>(embedding, tokens, ops::Constant::create(ov::element::i64, {}, {0})), positions);
    for (std::int64_t index = 0; index < sizes.decoderLayers; ++index) {
        const QString base = layer("decoder", index);
        const Value keys = crossInput("keys" + std::to_string(index));
        const Value values = crossInput("values" + std::to_string(index));
        // Self-attention covers the whole prefix in each run, as no keys or values of earlier
        // tokens are kept between runs. The causal mask stops a token from seeing those after it.
        x = std::make_shared<ops::Add>(x,
            build.selfAttention(build.layerNorm(x, base + QStringLiteral(".self_attn_layer_norm")),
                base + QStringLiteral(".self_attn"), true));
        x = std::make_shared<ops::Add>(x,
            build.attention(build.layerNorm(x, base + QStringLiteral(".encoder_attn_layer_norm")),
                base + QStringLiteral(".encoder_attn"), keys, values, false));
        x = std::make_shared<ops::Add>(
            x, build.feedForward(build.layerNorm(x, base + QStringLiteral(".final_layer_norm")), base));
    }
    // Only the last position is scored: for T = 4 the slice is 3 to 4. This spares a product with
    // the whole vocabulary for each earlier token, and needs at least one token.
    const Value last = graph::sliceAxis(build.layerNorm(x, QStringLiteral("decoder.layer_norm")), 1,
        std::make_shared<ops::Subtract>(count, integers({1})), count);
    // Most publishers tie the output head to the token embedding and ship it once.
    const Value head = weights.has(QStringLiteral("proj_out.weight"))
        ? weights.matrix(QStringLiteral("proj_out.weight"), sizes.vocabulary, sizes.width)
        : embedding;
    auto logits = std::make_shared<ops::Reshape>(graph::linear(last, head), integers({-1}), false);
    return graph::namedModel({{"logits", logits}}, parameters);
}

// One core serves the whole process. It is made at the first call, and the language guarantees a
// single initialisation even when threads arrive together.
ov::Core& runtime()
{
    static ov::Core core;
    return core;
}

ov::CompiledModel compile(const std::shared_ptr<ov::Model>& model, int threads)
{
    // The explicit f32 hint stops the CPU plugin from choosing a lower precision on processors
    // that support one, which would change the scores. Without pinning, the system may move the
    // threads between cores.
    ov::AnyMap settings{ov::hint::inference_precision(ov::element::f32),
        ov::hint::performance_mode(ov::hint::PerformanceMode::LATENCY),
        ov::inference_num_threads(threads > 0 ? threads : zindle::usableCores()), ov::hint::enable_cpu_pinning(false)};
    return runtime().compile_model(model, "CPU", settings);
}

} // namespace

// Both requests live together because the decoder's inputs are set to tensors of the encoder's
// request.
struct PublishedWhisperNetwork::Networks
{
    WhisperSizes sizes;
    ov::InferRequest encoder;
    ov::InferRequest decoder;
};

PublishedWhisperNetwork::PublishedWhisperNetwork(const QString& folder, int threads)
{
    try {
        auto networks = std::make_unique<Networks>();
        networks->sizes = readSizes(folder);
        const Weights weights(QDir(folder).filePath(QStringLiteral("model.safetensors")));
        networks->encoder = compile(encoderNetwork(weights, networks->sizes), threads).create_infer_request();
        networks->decoder = compile(decoderNetwork(weights, networks->sizes), threads).create_infer_request();
        // The member is set only after both networks compiled. Failures from reading and from
        // OpenVINO are replaced by the one message; the detail in the original exception is not
        // passed on.
        networks_ = std::move(networks);
    } catch (const Failure&) {
        throw Failure(loadFailure);
    } catch (const ov::Exception&) {
        throw Failure(loadFailure);
    }
}

// Defined here because Networks is complete only in this file, and unique_ptr needs the complete
// type to delete it.
PublishedWhisperNetwork::~PublishedWhisperNetwork() = default;

const WhisperSizes& PublishedWhisperNetwork::sizes() const
{
    return networks_->sizes;
}

int PublishedWhisperNetwork::textContext() const
{
    return int(networks_->sizes.textPositions);
}

void PublishedWhisperNetwork::encode(std::span<const float> window)
{
    ov::Tensor audio = networks_->encoder.get_tensor("audio");
    // Copies no more than the tensor holds. Positions beyond a shorter window are not written, so
    // the caller passes a full window padded with zeros, as transcribeWindows() does.
    std::copy_n(window.begin(), std::min(window.size(), audio.get_size()), audio.data<float>());
    networks_->encoder.infer();
    // The decoder reads the keys and values where the encoder left them, until the next window.
    for (std::int64_t index = 0; index < networks_->sizes.decoderLayers; ++index) {
        for (const char* kind : {"keys", "values"}) {
            const std::string name = kind + std::to_string(index);
            networks_->decoder.set_tensor(name, networks_->encoder.get_tensor(name));
        }
    }
}

std::vector<float> PublishedWhisperNetwork::nextTokenLogits(std::span<const int> tokens)
{
    // The ids are widened to the 64-bit integers the graph expects. Pass between 1 and
    // textContext() tokens, after encode() has set the keys and values.
    ov::Tensor input(ov::element::i64, ov::Shape{1, tokens.size()});
    std::copy(tokens.begin(), tokens.end(), input.data<std::int64_t>());
    networks_->decoder.set_tensor("tokens", input);
    networks_->decoder.infer();
    const ov::Tensor logits = networks_->decoder.get_tensor("logits");
    const float* values = logits.data<const float>();
    // The scores are copied out because the next run writes to the request's output again.
    return std::vector<float>(values, values + logits.get_size());
}

// Reads the extra "features" output that encode() fills, mel by mel with 3000 frames each, and
// copies it before another window replaces it.
std::vector<float> PublishedWhisperNetwork::lastFeatures()
{
    const ov::Tensor features = networks_->encoder.get_tensor("features");
    const float* values = features.data<const float>();
    return std::vector<float>(values, values + features.get_size());
}

} // namespace zindle
