/*
 * Checks the network layers by running them through OpenVINO on the CPU and comparing the numbers
 * with the same arithmetic written out in plain loops. Each test draws its weights and inputs from
 * fixed seeds, builds a small graph from input nodes, and hands it to evaluate, which compiles and
 * runs it. The results come back as one flat row-major list, so the expected values are laid out
 * and indexed in the same way.
 */
#include "Networks/Graph/Layers.h"

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zindle::graph;

namespace {

// Gives the same values for the same seed on every run. Tests use different seeds for each array,
// so that swapped weights or inputs show up in the result.
std::vector<float> randomValues(std::size_t count, unsigned seed, float spread = 1.0f)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> uniform(-spread, spread);
    std::vector<float> values(count);
    for (float& value : values)
        value = uniform(engine);
    return values;
}

std::shared_ptr<ov::opset13::Parameter> input(std::vector<std::int64_t> shape)
{
    return std::make_shared<ov::opset13::Parameter>(ov::element::f32, ov::PartialShape(shape));
}

// Compiles the graph from `inputs` to `output` and runs it on `values`.
std::vector<float> evaluate(const Value& output, const std::vector<std::shared_ptr<ov::opset13::Parameter>>& inputs,
    const std::vector<std::vector<float>>& values)
{
    // Kept across calls, so that the runtime and its CPU plugin are set up only once.
    static ov::Core core;
    auto model =
        std::make_shared<ov::Model>(ov::OutputVector{output}, ov::ParameterVector(inputs.begin(), inputs.end()));
    // Asks for full 32-bit arithmetic, because the CPU plugin may choose a shorter float type
    // where the processor supports one, and the small tolerances here would not hold then.
    auto request =
        core.compile_model(model, "CPU", ov::hint::inference_precision(ov::element::f32)).create_infer_request();
    // Values belong to inputs by position: the order of `inputs` sets the model's input numbers,
    // so both lists must follow the same order.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ov::Tensor tensor(ov::element::f32, inputs[i]->get_shape());
        std::copy(values[i].begin(), values[i].end(), tensor.data<float>());
        request.set_input_tensor(i, tensor);
    }
    request.infer();
    const ov::Tensor result = request.get_output_tensor();
    return {result.data<float>(), result.data<float>() + result.get_size()};
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    // Ends this helper on a length mismatch, before the loop could read past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

float sigmoidOf(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

} // namespace

TEST(Layers, EightBitRowsStayWithinHalfAStepOfEachWeight)
{
    Floats weight{randomValues(6 * 40, 1), {6, 40}};
    // An exact zero in the first row, which must come back as exactly zero at the end of the test.
    weight.values[5] = 0.0f;
    for (std::size_t i = 40; i < 80; ++i)
        weight.values[i] = 0.25f + 0.001f * float(i); // a row of positive weights only
    auto x = input({1, 40});
    std::vector<float> identity(40 * 40, 0.0f);
    // Index i * 41 is i * 40 + i, the diagonal.
    for (int i = 0; i < 40; ++i)
        identity[i * 41] = 1.0f;
    // x = the identity rows, so the product reads the widened weights back, transposed.
    auto eye = input({40, 40});
    const auto widened = evaluate(linear(eye, eightBitRows(weight)), {eye}, {identity});
    for (std::int64_t row = 0; row < 6; ++row) {
        const float* values = weight.values.data() + row * 40;
        // A row's range is stretched to include zero before it is cut into 255 steps. The positive
        // row runs from 0.29 to 0.329, so its step is 0.329 / 255, about 0.0013, and not the far
        // finer 0.039 / 255.
        const float step = (std::max(0.0f, *std::max_element(values, values + 40)) -
                               std::min(0.0f, *std::min_element(values, values + 40))) /
            255;
        // The product has 40 rows of 6, hence the swapped index. Rounding to the nearest step is
        // off by at most half of one, and the small addition allows for float arithmetic.
        for (int column = 0; column < 40; ++column)
            EXPECT_NEAR(widened[column * 6 + row], values[column], step / 2 + 1e-6f);
    }
    // Column 5 of row 0, the weight set to zero above.
    EXPECT_EQ(widened[5 * 6 + 0], 0.0f);
}

TEST(Layers, FoldedBatchNormEqualsConvolutionThenNorm)
{
    Floats weight{randomValues(3 * 2 * 3, 2), {3, 2, 3}};
    std::optional<Floats> bias = Floats{{0.1f, -0.2f, 0.3f}, {3}};
    const BatchNorm norm{{{1.5f, 0.5f, -1.0f}, {3}}, {{0.0f, 1.0f, 2.0f}, {3}}, {{0.2f, -0.1f, 0.4f}, {3}},
        {{0.5f, 2.0f, 1.0f}, {3}}, 1e-5f};
    auto x = input({1, 2, 5});
    const auto signal = randomValues(10, 3);
    // Has to run before the fold, which changes the weight and bias in place. The norm is then
    // applied to this result by hand.
    auto plain = evaluate(convolution(x, weight, bias, {{1}, {1}}), {x}, {signal});
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The output has 3 channels of 5 samples each, so value 7 belongs to channel 1.
        const std::size_t c = i / 5;
        plain[i] =
            (plain[i] - norm.mean.values[c]) / std::sqrt(norm.variance.values[c] + 1e-5f) * norm.gamma.values[c] +
            norm.beta.values[c];
    }
    foldBatchNorm(weight, bias, norm);
    expectNear(evaluate(convolution(x, weight, bias, {{1}, {1}}), {x}, {signal}), plain, 1e-5f);
}

TEST(Layers, LstmStepFollowsTheInputForgetCellOutputGates)
{
    const int width = 3, hidden = 2;
    // The rows are four blocks of `hidden` rows, one for each gate, in the order input, forget,
    // cell, output. With two hidden units, rows 0 and 1 are the input gate and rows 6 and 7 the
    // output gate.
    const Floats inputWeights{randomValues(4 * hidden * width, 4), {4 * hidden, width}};
    const Floats recurrentWeights{randomValues(4 * hidden * hidden, 5), {4 * hidden, hidden}};
    const Floats bias{randomValues(4 * hidden, 6), {4 * hidden}};
    const auto xs = randomValues(width, 7), hs = randomValues(hidden, 8), cs = randomValues(hidden, 9);
    auto x = input({1, width}), h = input({1, hidden}), c = input({1, hidden});
    const LstmState next = lstmStep(x, {h, c}, {constant(inputWeights), constant(recurrentWeights), constant(bias)});

    // The gates' sums before any sigmoid or tanh, each from the bias, the input and the previous
    // hidden state.
    std::vector<float> gates(4 * hidden);
    for (int g = 0; g < 4 * hidden; ++g) {
        gates[g] = bias.values[g];
        for (int i = 0; i < width; ++i)
            gates[g] += inputWeights.values[g * width + i] * xs[i];
        for (int i = 0; i < hidden; ++i)
            gates[g] += recurrentWeights.values[g * hidden + i] * hs[i];
    }
    std::vector<float> cell(hidden), out(hidden);
    for (int k = 0; k < hidden; ++k) {
        // The forget gate scales the old cell and the input gate the new candidate. The output
        // below uses this new cell, not the old one.
        cell[k] = sigmoidOf(gates[hidden + k]) * cs[k] + sigmoidOf(gates[k]) * std::tanh(gates[2 * hidden + k]);
        out[k] = sigmoidOf(gates[3 * hidden + k]) * std::tanh(cell[k]);
    }
    expectNear(evaluate(next.hidden, {x, h, c}, {xs, hs, cs}), out, 1e-5f);
    expectNear(evaluate(next.cell, {x, h, c}, {xs, hs, cs}), cell, 1e-5f);
}

TEST(Layers, RelativeAttentionScoresEachKeyByItsDistance)
{
    // The width is heads times depth, so each head owns two neighbouring columns.
    const int time = 3, width = 4, heads = 2, depth = 2;
    const auto matrix = [&](unsigned seed) { return Floats{randomValues(width * width, seed, 0.5f), {width, width}}; };
    const Floats q = matrix(10), k = matrix(11), v = matrix(12), o = matrix(13);
    const Floats u{randomValues(heads * depth, 14), {heads, depth}},
        bv{randomValues(heads * depth, 15), {heads, depth}};
    const auto xs = randomValues(time * width, 16);
    // Three time steps have distances from 2 down to -2, so 2 * 3 - 1 = 5 rows of positions.
    const auto ps = randomValues((2 * time - 1) * width, 17);
    auto x = input({1, time, width});
    auto positions = input({2 * time - 1, width});
    const Value attended =
        relativePositionAttention(x, positions, {constant(q), constant(k), constant(v), constant(o), u, bv}, heads);

    // Multiplies each row by a weight matrix whose rows are outputs and whose columns are inputs.
    const auto project = [&](const Floats& w, const std::vector<float>& rows, int count) {
        std::vector<float> out(count * width, 0.0f);
        for (int r = 0; r < count; ++r)
            for (int j = 0; j < width; ++j)
                for (int i = 0; i < width; ++i)
                    out[r * width + j] += w.values[j * width + i] * rows[r * width + i];
        return out;
    };
    const auto Q = project(q, xs, time), K = project(k, xs, time), V = project(v, xs, time);
    const std::vector<float>& P = ps; // the positions' keys arrive projected
    std::vector<float> mixed(time * width, 0.0f);
    for (int h = 0; h < heads; ++h) {
        for (int i = 0; i < time; ++i) {
            std::vector<float> scores(time);
            for (int j = 0; j < time; ++j) {
                // For i = 2 and j = 0 this is row 0, distance 2; for i = j it is the middle row 2;
                // for i = 0 and j = 2 it is row 4, distance -2.
                const int position = time - 1 - i + j; // the row for distance i − j
                float content = 0, distance = 0;
                for (int d = 0; d < depth; ++d) {
                    const int at = h * depth + d;
                    content += (Q[i * width + at] + u.values[at]) * K[j * width + at];
                    distance += (Q[i * width + at] + bv.values[at]) * P[position * width + at];
                }
                scores[j] = (content + distance) / std::sqrt(float(depth));
            }
            // Taking off the largest score keeps every exponential at 1 or below and leaves the
            // softmax unchanged, since the factor cancels in the division by the total.
            const float top = *std::max_element(scores.begin(), scores.end());
            float total = 0;
            for (float& s : scores)
                total += s = std::exp(s - top);
            for (int j = 0; j < time; ++j)
                for (int d = 0; d < depth; ++d)
                    mixed[i * width + h * depth + d] += scores[j] / total * V[j * width + h * depth + d];
        }
    }
    // The output weights are applied after the heads' results stand side by side in one row.
    expectNear(evaluate(attended, {x, positions}, {xs, ps}), project(o, mixed, time), 1e-5f);
}
