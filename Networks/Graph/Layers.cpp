/*
 * Turns host weights and existing outputs into OpenVINO nodes, so most calls here describe
 * arithmetic that runs later, when the compiled graph is inferred. Two steps work on the numbers
 * at once, on the host: the 8-bit rounding of matrices and the folding of batch norms. Matrices
 * therefore pass through eightBitRows before they reach linear, and a batch norm is folded into
 * the host weight and bias before convolution turns them into constants. Attention and the LSTM
 * step are composed from the small helpers, and namedModel closes the finished graph.
 */
#include "Networks/Graph/Layers.h"

#include "Networks/Graph/Safetensors.h"

#include <openvino/opsets/opset13.hpp>

#include <algorithm>
#include <cmath>

namespace zindle::graph {

namespace ops = ov::opset13;

namespace {

// Lengths go from signed to unsigned unchecked, so a negative one would become a huge dimension.
ov::Shape shapeOf(const std::vector<std::int64_t>& shape)
{
    return ov::Shape(shape.begin(), shape.end());
}

} // namespace

Value constant(const Floats& floats)
{
    return std::make_shared<ops::Constant>(ov::element::f32, shapeOf(floats.shape), floats.values);
}

// The empty shape makes a rank-0 tensor, which broadcasts against any operand without adding an
// axis.
Value scalar(float value)
{
    return ops::Constant::create(ov::element::f32, {}, {value});
}

Value integers(std::vector<std::int64_t> values)
{
    return ops::Constant::create(ov::element::i64, {values.size()}, values);
}

// Each row gets its own range, so a row of large weights costs the others no precision. For the
// row −1, 0, 1.55 the scale is 2.55 / 255 = 0.01 and the zero point 100; the codes are 0, 100 and
// 255, and the last widens to (255 − 100) × 0.01 = 1.55.
Value eightBitRows(const Floats& weight)
{
    if (weight.shape.size() < 2 || weight.values.empty())
        throw WeightsError(QStringLiteral("A matrix of the weights is empty."));
    const std::int64_t rows = weight.rows();
    // Everything after the first dimension counts as one row: a shape of [4, 2, 3] has 4 rows of
    // width 6.
    const std::int64_t width = std::int64_t(weight.values.size()) / rows;
    std::vector<std::uint8_t> quantised(weight.values.size());
    std::vector<float> scales(rows), zeros(rows);
    for (std::int64_t row = 0; row < rows; ++row) {
        const float* values = weight.values.data() + row * width;
        // The range always holds 0, so that a zero weight stays exactly zero.
        const float low = std::min(0.0f, *std::min_element(values, values + width));
        const float high = std::max(0.0f, *std::max_element(values, values + width));
        // As the range includes 0, low equals high only in a row of zeros. A scale of 1 then
        // avoids dividing by zero, and codes and zero point all become 0.
        const float scale = high > low ? (high - low) / 255.0f : 1.0f;
        // low is at most 0 and at least −255 steps, so the zero point fits in a byte: 0 for a row
        // without negative weights, 255 for one without positive ones.
        const float zero = std::round(-low / scale);
        // Weight and zero point are rounded separately and their sum can pass 255, hence the
        // clamp. With low −0.5 and high 254.5 the scale is 1 and the zero point 1; the highest
        // weight gives 255 + 1 = 256 and is stored as 255.
        for (std::int64_t i = 0; i < width; ++i)
            quantised[row * width + i] = std::uint8_t(std::clamp(std::round(values[i] / scale) + zero, 0.0f, 255.0f));
        scales[row] = scale;
        zeros[row] = zero;
    }
    // One entry a row, with the other dimensions 1 so that it broadcasts across the row: [4, 2, 3]
    // becomes [4, 1, 1].
    ov::Shape column = shapeOf(weight.shape);
    std::fill(column.begin() + 1, column.end(), 1);
    auto codes = std::make_shared<ops::Constant>(ov::element::u8, shapeOf(weight.shape), quantised);
    auto zeroPoints =
        std::make_shared<ops::Constant>(ov::element::u8, column, std::vector<std::uint8_t>(zeros.begin(), zeros.end()));
    auto widened = std::make_shared<ops::Convert>(codes, ov::element::f32);
    // The zero point is widened before the subtraction too: in u8, a code below it would wrap
    // around instead of giving a negative weight.
    auto shifted =
        std::make_shared<ops::Subtract>(widened, std::make_shared<ops::Convert>(zeroPoints, ov::element::f32));
    return std::make_shared<ops::Multiply>(shifted, std::make_shared<ops::Constant>(ov::element::f32, column, scales));
}

Value linear(const Value& x, const Value& weight, const std::optional<Value>& bias)
{
    // The last flag transposes the weight inside the product, so it stays [out, in] as stored and
    // each row scale of eightBitRows belongs to one output.
    Value product = std::make_shared<ops::MatMul>(x, weight, false, true);
    if (bias)
        product = std::make_shared<ops::Add>(product, *bias);
    return product;
}

Value layerNorm(const Value& x, const Floats& gamma, const Floats& beta, float epsilon)
{
    auto normalised = std::make_shared<ops::MVN>(x, integers({-1}), true, epsilon, ov::op::MVNEpsMode::INSIDE_SQRT);
    return std::make_shared<ops::Add>(std::make_shared<ops::Multiply>(normalised, constant(gamma)), constant(beta));
}

Value relu(const Value& x)
{
    return std::make_shared<ops::Relu>(x);
}

Value silu(const Value& x)
{
    return std::make_shared<ops::Swish>(x);
}

Value sigmoid(const Value& x)
{
    return std::make_shared<ops::Sigmoid>(x);
}

Value glu(const Value& x, std::int64_t axis)
{
    // The length of the axis must be even, or it cannot be split in two.
    auto halves = std::make_shared<ops::Split>(x, ops::Constant::create(ov::element::i64, {}, {axis}), 2);
    return std::make_shared<ops::Multiply>(halves->output(0), sigmoid(halves->output(1)));
}

Value convolution(
    const Value& x, const Floats& weight, const std::optional<Floats>& bias, const ConvolutionShape& shape)
{
    // Two of the weight's dimensions are channels, the rest are the kernel. Strides and padding
    // need one entry for each kernel dimension.
    const std::size_t spatial = weight.shape.size() - 2;
    const ov::Strides strides(shape.strides.begin(), shape.strides.end());
    const ov::CoordinateDiff padding(shape.padding.begin(), shape.padding.end());
    const ov::Strides dilations(spatial, 1);
    Value result;
    if (shape.groups == 1) {
        result = std::make_shared<ops::Convolution>(x, constant(weight), strides, padding, padding, dilations);
    } else {
        // Grouped weights are [groups, out / groups, in / groups, k...].
        Floats grouped = weight;
        // The values stay in place, because the output channels of one group are consecutive rows;
        // just the shape changes. A depthwise weight [256, 1, 9] with 256 groups becomes [256,
        // 256, 1, 9] and then, after the division, [256, 1, 1, 9]. The output channels must be
        // divisible by the groups.
        grouped.shape.insert(grouped.shape.begin(), shape.groups);
        grouped.shape[1] /= shape.groups;
        result = std::make_shared<ops::GroupConvolution>(x, constant(grouped), strides, padding, padding, dilations);
    }
    if (bias) {
        // Broadcasting aligns shapes from the last axis, so a plain [out] would meet the spatial
        // axis. The bias becomes [1, out, 1] or [1, out, 1, 1] to meet the channels.
        std::vector<std::int64_t> broadcast(spatial + 2, 1);
        broadcast[1] = bias->rows();
        result = std::make_shared<ops::Add>(result, constant({bias->values, broadcast}));
    }
    return result;
}

// Scaling and shifting a channel after the convolution equals scaling its weights and moving its
// bias. With gamma 2, variance 4, mean 1, beta 3 and bias 5, leaving epsilon aside, the factor is
// 2 / √4 = 1 and the new bias (5 − 1) × 1 + 3 = 7.
void foldBatchNorm(Floats& weight, std::optional<Floats>& bias, const BatchNorm& norm)
{
    const std::int64_t channels = weight.rows();
    // All sizes are checked before the first write, so a mismatch throws with weight and bias
    // unchanged.
    for (const Floats* part : {&norm.gamma, &norm.beta, &norm.mean, &norm.variance}) {
        if (std::int64_t(part->values.size()) != channels)
            throw WeightsError(QStringLiteral("A batch norm of the weights does not match its convolution."));
    }
    if (bias && std::int64_t(bias->values.size()) != channels)
        throw WeightsError(QStringLiteral("A convolution's bias does not match its weights."));
    const std::size_t perChannel = weight.values.size() / std::size_t(channels);
    // The norm shifts its output even if the convolution has no bias, so one of zeros is made; on
    // return the bias is always set.
    if (!bias)
        bias = Floats{std::vector<float>(std::size_t(channels), 0.0f), {channels}};
    for (std::int64_t c = 0; c < channels; ++c) {
        const float factor = norm.gamma.values[c] / std::sqrt(norm.variance.values[c] + norm.epsilon);
        for (std::size_t i = 0; i < perChannel; ++i)
            weight.values[c * perChannel + i] *= factor;
        bias->values[c] = (bias->values[c] - norm.mean.values[c]) * factor + norm.beta.values[c];
    }
}

LstmState lstmStep(const Value& x, const LstmState& state, const LstmWeights& weights)
{
    // All four gates come from one product with the input and one with the previous hidden state,
    // which is why the weights have 4 × hidden rows.
    auto gates = std::make_shared<ops::Add>(
        std::make_shared<ops::Add>(linear(x, weights.input), linear(state.hidden, weights.recurrent)), weights.bias);
    auto parts = std::make_shared<ops::Split>(gates, ops::Constant::create(ov::element::i64, {}, {-1}), 4);
    auto input = sigmoid(parts->output(0));
    auto forget = sigmoid(parts->output(1));
    auto candidate = std::make_shared<ops::Tanh>(parts->output(2));
    auto output = sigmoid(parts->output(3));
    Value cell = std::make_shared<ops::Add>(
        std::make_shared<ops::Multiply>(forget, state.cell), std::make_shared<ops::Multiply>(input, candidate));
    // The hidden state is read from the new cell, not from state.cell, so the cell has to be built
    // first.
    Value hidden = std::make_shared<ops::Multiply>(output, std::make_shared<ops::Tanh>(cell));
    return {hidden, cell};
}

Value dimension(const Value& x, std::int64_t axis)
{
    auto shape = std::make_shared<ops::ShapeOf>(x, ov::element::i64);
    // The length is read when the graph runs, so the axis may be dynamic. A one-element index
    // keeps the result one-dimensional, as Concat and Slice need it.
    return std::make_shared<ops::Gather>(shape, integers({axis}), ops::Constant::create(ov::element::i64, {}, {0}));
}

Value sliceAxis(const Value& x, std::int64_t axis, const Value& begin, const Value& end)
{
    return std::make_shared<ops::Slice>(x, begin, end, integers({1}), integers({axis}));
}

namespace {

// [1, time, width] → [1, heads, time, width / heads]
Value splitHeads(const Value& x, std::int64_t heads)
{
    // With the last argument true, a 0 copies the input's dimension, and −1 takes what is left:
    // [1, T, 512] with 8 heads becomes [1, T, 8, 64].
    auto split = std::make_shared<ops::Reshape>(x, integers({0, 0, heads, -1}), true);
    return std::make_shared<ops::Transpose>(split, integers({0, 2, 1, 3}));
}

Value headBias(const Floats& bias)
{
    // The time axis of 1 adds the same bias to the queries of every time step.
    return constant({bias.values, {1, bias.shape[0], 1, bias.shape[1]}});
}

// Turns scores against the 2T − 1 relative positions into scores against the T keys: row i keeps the positions
// from T − 1 − i on. Written as the pad-and-fold that the network was trained with.
Value shiftRelative(const Value& scores, const Value& time)
{
    // For T = 2 the rows a b c and d e f become 0 a b c and 0 d e f. Folded to width 2 they read 0
    // a, b c, 0 d, e f.
    auto padded = std::make_shared<ops::Pad>(scores, integers({0, 0, 0, 1}), integers({0, 0, 0, 0}),
        ops::Constant::create(ov::element::f32, {}, {0.0f}), ov::op::PadMode::CONSTANT);
    auto folded = std::make_shared<ops::Reshape>(
        padded, std::make_shared<ops::Concat>(ov::OutputVector{integers({0, 0, -1}), time}, 0), true);
    // Dropping the first folded row removes T elements, so the remaining T × (2T − 1) fit the old
    // shape again. In the example b c 0 and d e f are left, and the final slice keeps b c and d e.
    auto dropped = sliceAxis(folded, 2, integers({1}), integers({std::numeric_limits<std::int64_t>::max()}));
    auto unfolded =
        std::make_shared<ops::Reshape>(dropped, std::make_shared<ops::ShapeOf>(scores, ov::element::i64), false);
    return sliceAxis(unfolded, 3, integers({0}), time);
}

} // namespace

Value relativePositionAttention(
    const Value& x, const Value& positions, const RelativeAttentionWeights& weights, std::int64_t heads)
{
    const Value time = dimension(x, 1);
    const Value query = splitHeads(linear(x, weights.query), heads);
    const Value key = splitHeads(linear(x, weights.key), heads);
    const Value value = splitHeads(linear(x, weights.value), heads);
    // The depth comes from the bias, so heads must agree with the bias's first dimension, and
    // heads × depth with the width.
    const auto depth = weights.contentBias.shape[1];
    const Value scale = scalar(1.0f / std::sqrt(float(depth)));

    // [1, heads, depth, 2T − 1]
    auto positionKeys = std::make_shared<ops::Transpose>(
        std::make_shared<ops::Reshape>(positions, integers({1, -1, heads, depth}), false), integers({0, 2, 3, 1}));
    auto byPosition =
        std::make_shared<ops::MatMul>(std::make_shared<ops::Add>(query, headBias(weights.positionBias)), positionKeys);
    // The shift has to come before the sum below: it brings the scores from 2T − 1 columns to the
    // T columns of the content scores.
    Value positionScores = std::make_shared<ops::Multiply>(shiftRelative(byPosition, time), scale);

    auto byContent = std::make_shared<ops::MatMul>(
        std::make_shared<ops::Add>(query, headBias(weights.contentBias)), key, false, true);
    auto scores = std::make_shared<ops::Add>(std::make_shared<ops::Multiply>(byContent, scale), positionScores);
    auto weightsOfValues = std::make_shared<ops::Softmax>(scores, -1);
    // Time and heads are swapped back first, so that the reshape below joins the heads of one time
    // step; without this it would mix time steps.
    auto mixed =
        std::make_shared<ops::Transpose>(std::make_shared<ops::MatMul>(weightsOfValues, value), integers({0, 2, 1, 3}));
    return linear(std::make_shared<ops::Reshape>(mixed, integers({0, 0, -1}), true), weights.output);
}

Value attention(const Value& query, const Value& key, const Value& value, const std::optional<Value>& mask)
{
    // The mask is added to the scores before the softmax: 0 leaves a position as it is, minus
    // infinity hides it. The final false means that no causal mask is applied.
    if (mask)
        return std::make_shared<ops::ScaledDotProductAttention>(query, key, value, *mask, false);
    return std::make_shared<ops::ScaledDotProductAttention>(query, key, value, false);
}

std::shared_ptr<ov::Model> namedModel(
    const std::vector<std::pair<const char*, Value>>& outputs, const std::vector<std::shared_ptr<ov::Node>>& parameters)
{
    ov::ResultVector results;
    for (const auto& [name, value] : outputs) {
        auto result = std::make_shared<ops::Result>(value);
        // The tensor name is what callers look an output up by; the friendly name labels the node
        // itself.
        result->output(0).set_names({name});
        result->set_friendly_name(name);
        results.push_back(result);
    }
    ov::ParameterVector inputs;
    // The cast is unchecked, so each node must really be a Parameter. The list must also hold
    // every Parameter that the outputs depend on, since ov::Model refuses a graph with undeclared
    // ones.
    for (const auto& node : parameters)
        inputs.push_back(std::static_pointer_cast<ops::Parameter>(node));
    return std::make_shared<ov::Model>(results, inputs);
}

} // namespace zindle::graph
