#pragma once
// The layers that the speech networks share, built with the runtime's operator API. Each function adds nodes to a
// graph under construction and returns its output; weights come in as host values and become constants of the
// graph. Matrices of matrix products are stored with 8 bits a weight, one scale and zero point a row, written as
// convert, subtract, multiply so that the runtime keeps them compressed and multiplies them as they are. Building a
// graph is plain CPU work for one thread at a time; the graphs do not depend on the thread that built them.
//
// Shapes are written outermost first; "time" may be dynamic inside a graph.

#include <openvino/core/model.hpp>
#include <openvino/core/node_output.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace zindle::graph {

using Value = ov::Output<ov::Node>;

// A tensor of 32-bit floats on the host, before it becomes part of a graph.
struct Floats
{
    std::vector<float> values;
    std::vector<std::int64_t> shape;

    std::int64_t rows() const { return shape.front(); }
};

Value constant(const Floats& floats);
Value scalar(float value);
Value integers(std::vector<std::int64_t> values); // a one-dimensional i64 constant, for shapes and axes

// The weight as 8-bit integers with a scale and zero point for each row (the first dimension), widened to f32 in
// the graph: (convert(q) − zero) × scale.
Value eightBitRows(const Floats& weight);

// x × weightᵀ (+ bias): weight is [out, in], x is [..., in].
Value linear(const Value& x, const Value& weight, const std::optional<Value>& bias = std::nullopt);

// Normalised over the last axis.
Value layerNorm(const Value& x, const Floats& gamma, const Floats& beta, float epsilon = 1e-5f);

Value relu(const Value& x);
Value silu(const Value& x);
Value sigmoid(const Value& x);
// The first half of `axis` times the sigmoid of the second.
Value glu(const Value& x, std::int64_t axis);

// A 1-D or 2-D convolution (by the weight's rank), channels first: weight [out, in / groups, k...].
struct ConvolutionShape
{
    std::vector<std::size_t> strides;
    std::vector<std::ptrdiff_t> padding; // the same at both ends
    std::int64_t groups = 1;
};
Value convolution(
    const Value& x, const Floats& weight, const std::optional<Floats>& bias, const ConvolutionShape& shape);

// The convolution's weight and bias with an inference-time batch norm after it folded in. Throws WeightsError when
// the sizes do not agree.
struct BatchNorm
{
    Floats gamma, beta, mean, variance;
    float epsilon = 1e-5f;
};
void foldBatchNorm(Floats& weight, std::optional<Floats>& bias, const BatchNorm& norm);

// One step of an LSTM layer with PyTorch's gate order (input, forget, cell, output).
struct LstmState
{
    Value hidden, cell;
};
struct LstmWeights
{
    Value input; // [4 × hidden, in]
    Value recurrent; // [4 × hidden, hidden]
    Value bias; // [4 × hidden], both biases summed
};
LstmState lstmStep(const Value& x, const LstmState& state, const LstmWeights& weights);

// The length of one axis as a one-element i64 tensor.
Value dimension(const Value& x, std::int64_t axis);
// x[begin:end] along `axis`; `end` is a one-element i64 tensor.
Value sliceAxis(const Value& x, std::int64_t axis, const Value& begin, const Value& end);

// Self-attention over [1, time, width] with relative positions (a learned bias for content and one for position,
// and the positions' keys projected ahead of time): positions is [2 × time − 1, width], ordered from the distance
// time − 1 down to −(time − 1).
struct RelativeAttentionWeights
{
    Value query, key, value, output; // [width, width] each, no biases
    Floats contentBias, positionBias; // [heads, width / heads]
};
Value relativePositionAttention(
    const Value& x, const Value& positions, const RelativeAttentionWeights& weights, std::int64_t heads);

// Scaled dot-product attention of [1, heads, time, depth] queries, keys and values, with an optional additive mask.
Value attention(
    const Value& query, const Value& key, const Value& value, const std::optional<Value>& mask = std::nullopt);

// Makes a graph's named input or output as given; used to freeze names that callers bind to.
std::shared_ptr<ov::Model> namedModel(const std::vector<std::pair<const char*, Value>>& outputs,
    const std::vector<std::shared_ptr<ov::Node>>& parameters);

} // namespace zindle::graph
