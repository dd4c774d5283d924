// The encoder: convolutional subsampling, the Conformer blocks with relative positions, and the projection into the
// joint's width. It runs over the valid frames only, counted from "key_bias", and pads its output again: with
// masking alone, the padding leaks through the convolutions into the valid frames.

#include "Networks/Parakeet/ParakeetNetworks.h"

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

#include <cmath>

namespace zindle::parakeet {

namespace ops = ov::opset13;
using graph::Floats;
using graph::integers;
using graph::scalar;
using graph::Value;

namespace {

// Reads weights by name below a common prefix. It keeps references to the index and the sizes, so
// it must not outlive either.
class EncoderWeights
{
public:
    EncoderWeights(const SafetensorsIndex& index, QString prefix, const Sizes& sizes)
        : index_(index), prefix_(std::move(prefix)), sizes_(sizes)
    {}

    Floats floats(const QString& name) const
    {
        const WeightTensor& tensor = index_.at(prefix_ + name);
        return {floatValues(tensor), tensor.shape};
    }
    Value full(const QString& name) const { return graph::constant(floats(name)); }
    // Goes through parakeet::matrix, which is given the sizes and with them the chosen matrix
    // format; `full` makes a plain constant of the float values instead.
    Value matrix(const QString& name) const { return parakeet::matrix(floats(name), sizes_); }
    // A [out, in, 1] pointwise convolution as the matrix of a linear layer.
    Value pointwise(const QString& name) const
    {
        Floats weight = floats(name);
        // Dropping the last axis, whose length is 1, leaves the number and order of the values
        // unchanged.
        weight.shape.resize(2);
        return parakeet::matrix(weight, sizes_);
    }

private:
    const SafetensorsIndex& index_;
    QString prefix_;
    const Sizes& sizes_;
};

QString layerName(std::int64_t layer, const char* rest)
{
    return QStringLiteral("layers.%1.%2").arg(layer).arg(QLatin1String(rest));
}

// The number of valid frames: those whose key bias is 0 rather than −40000.
Value validFrames(const Value& keyBias)
{
    // The threshold of −1 lies well between the two values a bias can take, so rounding in half
    // precision cannot matter.
    auto valid =
        std::make_shared<ops::Convert>(std::make_shared<ops::Greater>(keyBias, scalar(-1.0f)), ov::element::i64);
    // Keeps the reduced axis, so the count is a one-element vector, as the slices and the padding
    // further on need. BatchRecognizer passes at least one valid frame.
    return std::make_shared<ops::ReduceSum>(
        std::make_shared<ops::Reshape>(valid, integers({-1}), false), integers({0}), true);
}

// The mel frames that yield exactly `frames` encoder frames, at most those of a window.
Value melFramesFor(const Value& frames, const Sizes& sizes)
{
    // With a factor of 8, 100 encoder frames need 800 mel frames, which three halvings bring back
    // to 100. A full window may have fewer than the product: for 188 frames and 1501 mel frames
    // the minimum picks 1501, which halves, rounding up, to 751, 376 and 188.
    auto wanted = std::make_shared<ops::Multiply>(frames, integers({sizes.subsamplingFactor}));
    return std::make_shared<ops::Minimum>(wanted, integers({sizes.melFrames}));
}

// [1, mels, 1, frames] → [1, time, hidden]: three stride-2 convolutions over time and frequency (the last two
// depthwise, then pointwise), then a linear layer over channels × remaining frequencies.
Value subsampling(const Value& mel, const Value& melFrames, const Sizes& sizes, const EncoderWeights& weights)
{
    auto features = std::make_shared<ops::Reshape>(mel, integers({1, sizes.mels, -1}), false);
    // Cut before the first convolution, so that no kernel reaches a frame of padding; from here on
    // the time axis has a length known only at run time.
    auto cut = graph::sliceAxis(features, 2, integers({0}), melFrames);
    // [1, 1, time, mels]: time and frequency as the two spatial axes.
    Value x =
        std::make_shared<ops::Unsqueeze>(std::make_shared<ops::Transpose>(cut, integers({0, 2, 1})), integers({1}));
    const std::size_t stride = 2;
    const std::ptrdiff_t padding = 1;
    x = graph::relu(graph::convolution(x, weights.floats(QStringLiteral("subsampling.layers.0.weight")),
        weights.floats(QStringLiteral("subsampling.layers.0.bias")), {{stride, stride}, {padding, padding}}));
    // The indices follow the weight names: 2 and 5 are depthwise, and the pointwise layer comes
    // right after each, at 3 and 6. Only the depthwise one has a stride, and the activation
    // follows the pointwise one.
    for (int depthwise : {2, 5}) {
        const auto name = [&](int index, const char* part) {
            return QStringLiteral("subsampling.layers.%1.%2").arg(index).arg(QLatin1String(part));
        };
        x = graph::convolution(x, weights.floats(name(depthwise, "weight")), weights.floats(name(depthwise, "bias")),
            {{stride, stride}, {padding, padding}, sizes.subsamplingChannels});
        x = graph::relu(graph::convolution(x, weights.floats(name(depthwise + 1, "weight")),
            weights.floats(name(depthwise + 1, "bias")), {{1, 1}, {0, 0}}));
    }
    // [1, channels, time, frequencies] → [1, time, channels × frequencies]
    auto byTime = std::make_shared<ops::Transpose>(x, integers({0, 2, 1, 3}));
    // A 0 copies the dimension of the input and −1 takes the rest, so the time axis can stay
    // variable.
    auto flat = std::make_shared<ops::Reshape>(byTime, integers({0, 0, -1}), true);
    return graph::linear(flat, weights.matrix(QStringLiteral("subsampling.linear.weight")),
        weights.full(QStringLiteral("subsampling.linear.bias")));
}

// [2 × frames − 1, hidden] sinusoids for the distances frames − 1 down to −(frames − 1), sine and cosine interleaved.
Floats sinusoidalPositions(const Sizes& sizes)
{
    const std::int64_t count = 2 * sizes.encoderFrames - 1;
    Floats table{std::vector<float>(count * sizes.hidden), {count, sizes.hidden}};
    for (std::int64_t row = 0; row < count; ++row) {
        // With 188 encoder frames, row 0 stands for distance 187, row 187 for 0 and row 374 for
        // −187. positionsFor relies on distance 0 being in the middle.
        const float distance = float(sizes.encoderFrames - 1 - row);
        for (std::int64_t i = 0; i < sizes.hidden / 2; ++i) {
            // Falls from 1 at the first pair of columns towards 1/10000 at the last, so early
            // columns tell near distances apart and late ones far distances.
            const float frequency = 1.0f / std::pow(10000.0f, float(2 * i) / float(sizes.hidden));
            table.values[row * sizes.hidden + 2 * i] = std::sin(distance * frequency);
            table.values[row * sizes.hidden + 2 * i + 1] = std::cos(distance * frequency);
        }
    }
    return table;
}

// Every layer's relative key projection of the position table, computed once here rather than on every window.
std::vector<Floats> projectedPositions(const Sizes& sizes, const EncoderWeights& weights)
{
    const Floats table = sinusoidalPositions(sizes);
    // A small network of a single product, compiled once and run for each layer with a different
    // matrix.
    auto positions = std::make_shared<ops::Parameter>(
        ov::element::f32, ov::Shape{std::size_t(table.shape[0]), std::size_t(sizes.hidden)});
    auto matrix = std::make_shared<ops::Parameter>(
        ov::element::f32, ov::Shape{std::size_t(sizes.hidden), std::size_t(sizes.hidden)});
    // The matrix is transposed because linear weights are stored as [out, in].
    auto product = std::make_shared<ops::MatMul>(positions, matrix, false, true);
    auto request = runtime()
                       .compile_model(std::make_shared<ov::Model>(
                                          ov::OutputVector{product}, ov::ParameterVector{positions, matrix}),
                           "CPU", ov::hint::inference_precision(ov::element::f32))
                       .create_infer_request();
    // The cast is needed only because the tensor takes a mutable pointer; the network reads this
    // input. `table` has to live until the last infer call below.
    request.set_input_tensor(
        0, ov::Tensor(ov::element::f32, positions->get_shape(), const_cast<float*>(table.values.data())));
    std::vector<Floats> projected;
    for (std::int64_t layer = 0; layer < sizes.layers; ++layer) {
        Floats weight = weights.floats(layerName(layer, "self_attn.relative_k_proj.weight"));
        // The tensor points into `weight`, which lives for this pass only; infer returns when the
        // work is done, and the next pass binds its own matrix first.
        request.set_input_tensor(1, ov::Tensor(ov::element::f32, matrix->get_shape(), weight.values.data()));
        request.infer();
        const ov::Tensor out = request.get_output_tensor();
        // Copied out, because the next infer call writes into the same output tensor.
        projected.push_back({{out.data<float>(), out.data<float>() + out.get_size()}, table.shape});
    }
    return projected;
}

// The rows of the table for `frames` frames: distances frames − 1 down to −(frames − 1).
Value positionsFor(const Floats& table, const Value& frames, const Sizes& sizes)
{
    // Takes 2 × frames − 1 rows around the middle. For 100 valid frames out of 188 the slice runs
    // from row 88 up to but not including row 287: 199 rows, for distances 99 down to −99.
    auto begin = std::make_shared<ops::Subtract>(integers({sizes.encoderFrames}), frames);
    auto end = std::make_shared<ops::Add>(integers({sizes.encoderFrames - 1}), frames);
    return graph::sliceAxis(graph::constant(table), 0, begin, end);
}

Value layerNorm(const Value& x, const EncoderWeights& weights, std::int64_t layer, const char* norm)
{
    const QString prefix = layerName(layer, norm);
    return graph::layerNorm(
        x, weights.floats(prefix + QStringLiteral(".weight")), weights.floats(prefix + QStringLiteral(".bias")));
}

// Two linear layers without bias and a SiLU between them; the input is not added here but by
// halfStep.
Value feedForward(const Value& x, const EncoderWeights& weights, std::int64_t layer, const char* block)
{
    const QString prefix = layerName(layer, block);
    auto inner = graph::silu(graph::linear(x, weights.matrix(prefix + QStringLiteral(".linear1.weight"))));
    return graph::linear(inner, weights.matrix(prefix + QStringLiteral(".linear2.weight")));
}

// No position matrix is passed with the other weights, since `positions` has already been
// multiplied by this layer's.
Value selfAttention(
    const Value& x, const Value& positions, const EncoderWeights& weights, std::int64_t layer, const Sizes& sizes)
{
    const auto matrix = [&](const char* name) { return weights.matrix(layerName(layer, name)); };
    return graph::relativePositionAttention(x, positions,
        {matrix("self_attn.q_proj.weight"), matrix("self_attn.k_proj.weight"), matrix("self_attn.v_proj.weight"),
            matrix("self_attn.o_proj.weight"), weights.floats(layerName(layer, "self_attn.bias_u")),
            weights.floats(layerName(layer, "self_attn.bias_v"))},
        sizes.heads);
}

// Pointwise, gated linear unit, depthwise with the batch norm folded in, SiLU, pointwise.
Value convolutionModule(const Value& x, const EncoderWeights& weights, std::int64_t layer, const Sizes& sizes)
{
    // The gate uses one half of the channels to scale the other, so the first pointwise layer has
    // to produce twice the hidden width.
    auto gated = graph::glu(graph::linear(x, weights.pointwise(layerName(layer, "conv.pointwise_conv1.weight"))), -1);
    Floats depthwise = weights.floats(layerName(layer, "conv.depthwise_conv.weight"));
    std::optional<Floats> bias;
    const auto norm = [&](const char* name) { return weights.floats(layerName(layer, name)); };
    // At inference a batch norm is a fixed scale and shift for each channel, so it can be merged
    // into the kernel and a bias. The bias starts out empty because none is read for this
    // convolution.
    graph::foldBatchNorm(depthwise, bias,
        {norm("conv.norm.weight"), norm("conv.norm.bias"), norm("conv.norm.running_mean"),
            norm("conv.norm.running_var")});
    // The convolution runs along the last axis, so time is moved there and back again afterwards.
    auto channelsFirst = std::make_shared<ops::Transpose>(gated, integers({0, 2, 1}));
    // Padding by half the kernel keeps the number of frames for an odd kernel: 9 is padded by 4 on
    // each side. One group for each channel makes it depthwise.
    auto mixed = graph::convolution(
        channelsFirst, depthwise, bias, {{1}, {std::ptrdiff_t((sizes.convolutionKernel - 1) / 2)}, sizes.hidden});
    auto activated = graph::silu(std::make_shared<ops::Transpose>(mixed, integers({0, 2, 1})));
    return graph::linear(activated, weights.pointwise(layerName(layer, "conv.pointwise_conv2.weight")));
}

Value halfStep(const Value& residual, const Value& update)
{
    return std::make_shared<ops::Add>(residual, std::make_shared<ops::Multiply>(update, scalar(0.5f)));
}

// Feed-forward, attention, convolution, feed-forward. Each part reads a normalised copy, while its
// result is added to the unnormalised `x`; the two feed-forward parts count half. Only the
// finished sum is normalised in place, by "norm_out".
Value conformerBlock(
    Value x, const Value& positions, const EncoderWeights& weights, std::int64_t layer, const Sizes& sizes)
{
    x = halfStep(x, feedForward(layerNorm(x, weights, layer, "norm_feed_forward1"), weights, layer, "feed_forward1"));
    x = std::make_shared<ops::Add>(
        x, selfAttention(layerNorm(x, weights, layer, "norm_self_att"), positions, weights, layer, sizes));
    x = std::make_shared<ops::Add>(
        x, convolutionModule(layerNorm(x, weights, layer, "norm_conv"), weights, layer, sizes));
    x = halfStep(x, feedForward(layerNorm(x, weights, layer, "norm_feed_forward2"), weights, layer, "feed_forward2"));
    return layerNorm(x, weights, layer, "norm_out");
}

// [1, time, hidden] → [1, joint, 1, frames of a window], zero after the valid frames.
Value projectIntoJoint(const Value& x, const Value& frames, const Sizes& sizes, const EncoderWeights& root)
{
    auto projected = graph::linear(x, root.matrix(QStringLiteral("encoder_projector.weight")),
        root.full(QStringLiteral("encoder_projector.bias")));
    auto channelsFirst = std::make_shared<ops::Transpose>(projected, integers({0, 2, 1}));
    // With 100 valid frames out of 188, 88 zero frames are appended along the last axis; for a
    // full window the padding is empty.
    auto missing = std::make_shared<ops::Subtract>(integers({sizes.encoderFrames}), frames);
    auto padEnd = std::make_shared<ops::Concat>(ov::OutputVector{integers({0, 0}), missing}, 0);
    auto padded = std::make_shared<ops::Pad>(channelsFirst, integers({0, 0, 0}), padEnd,
        ops::Constant::create(ov::element::f32, {}, {0.0f}), ov::op::PadMode::CONSTANT);
    // Gives the output a fixed shape again after the variable time axis, which lets bindHalves
    // size its buffer from the declared shape.
    return std::make_shared<ops::Reshape>(padded, integers({1, sizes.predictionHidden, 1, sizes.encoderFrames}), false);
}

} // namespace

// Builds the graph from the mel features to "enc_proj". The number of valid frames is computed
// inside it from "key_bias", so one compiled network serves windows of every length up to the full
// one.
std::shared_ptr<ov::Model> encoderNetwork(const Sizes& sizes, const SafetensorsIndex& index)
{
    const auto frames = std::size_t(sizes.encoderFrames);
    auto mel = std::make_shared<ops::Parameter>(
        ov::element::f16, ov::Shape{1, std::size_t(sizes.mels), 1, std::size_t(sizes.melFrames)});
    auto keyBias = std::make_shared<ops::Parameter>(ov::element::f16, ov::Shape{1, frames, 1, 1});
    auto padMask = std::make_shared<ops::Parameter>(ov::element::f16, ov::Shape{1, 1, 1, frames});
    mel->output(0).set_names({"mel"});
    keyBias->output(0).set_names({"key_bias"});
    padMask->output(0).set_names({"pad_mask"});

    const EncoderWeights weights(index, QStringLiteral("encoder."), sizes);
    // The projector's weights are not below "encoder.", so they are read through a second reader
    // without a prefix.
    const EncoderWeights root(index, QString(), sizes);
    const Value valid = validFrames(std::make_shared<ops::Convert>(keyBias, ov::element::f32));
    Value x =
        subsampling(std::make_shared<ops::Convert>(mel, ov::element::f32), melFramesFor(valid, sizes), sizes, weights);
    // Runs inference while the graph is still being built; the results go into the layers as
    // constants, one table each.
    const std::vector<Floats> positionTables = projectedPositions(sizes, weights);
    // Every block gets its own table but the same count of valid frames, so the rows always match
    // the length of `x`.
    for (std::int64_t layer = 0; layer < sizes.layers; ++layer)
        x = conformerBlock(x, positionsFor(positionTables[layer], valid, sizes), weights, layer, sizes);
    auto output = std::make_shared<ops::Convert>(projectIntoJoint(x, valid, sizes, root), ov::element::f16);
    // "pad_mask" is part of the engine's interface but says nothing the key bias does not.
    return graph::namedModel({{"enc_proj", output}}, {mel, keyBias, padMask});
}

} // namespace zindle::parakeet
