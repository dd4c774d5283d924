// The decode step: for every lane, the prediction network takes one token's embedding and its state one LSTM step
// further, and the joint scores each of the lane's encoder frames against it: tokens and blank, then durations.

#include "Networks/Parakeet/ParakeetNetworks.h"

#include <openvino/opsets/opset13.hpp>

namespace zindle::parakeet {

namespace ops = ov::opset13;
using graph::Floats;
using graph::integers;
using graph::Value;

namespace {

Floats floats(const SafetensorsIndex& index, const QString& name)
{
    const WeightTensor& tensor = index.at(name);
    return {floatValues(tensor), tensor.shape};
}

// A half-float input of fixed shape; the name is the one callers use to find and bind its tensor.
std::shared_ptr<ops::Parameter> input(const char* name, std::vector<std::int64_t> shape)
{
    auto parameter = std::make_shared<ops::Parameter>(ov::element::f16, ov::Shape(shape.begin(), shape.end()));
    parameter->output(0).set_names({name});
    return parameter;
}

// Drops the unit axes and widens to float32, so that half floats appear only at the network's
// borders.
Value asFloats(const Value& x, std::vector<std::int64_t> shape)
{
    return std::make_shared<ops::Reshape>(
        std::make_shared<ops::Convert>(x, ov::element::f32), integers(std::move(shape)), false);
}

// One layer's weights, read under names such as "decoder.lstm.weight_ih_l0". The file holds an
// input and a recurrent bias, which an LSTM only ever uses added together, so one summed vector
// gives the same result.
graph::LstmWeights lstmLayer(const SafetensorsIndex& index, std::int64_t layer, const Sizes& sizes)
{
    const auto name = [&](const char* part) {
        return QStringLiteral("decoder.lstm.%1_l%2").arg(QLatin1String(part)).arg(layer);
    };
    Floats bias = floats(index, name("bias_ih"));
    const Floats recurrentBias = floats(index, name("bias_hh"));
    // The loop below indexes both vectors by the length of the first.
    if (recurrentBias.values.size() != bias.values.size())
        throw WeightsError(QStringLiteral("The prediction network's biases do not match."));
    for (std::size_t i = 0; i < bias.values.size(); ++i)
        bias.values[i] += recurrentBias.values[i];
    return {matrix(floats(index, name("weight_ih")), sizes), matrix(floats(index, name("weight_hh")), sizes),
        graph::constant(bias)};
}

// Each layer's part of a lane's state: [lanes, layers × hidden] → one [lanes, hidden] per layer.
std::vector<Value> layersOf(const Value& state, std::int64_t layers)
{
    // Splits along axis 1 into equal parts: with two layers of 640, values 0 to 639 belong to
    // layer 0 and 640 to 1279 to layer 1.
    auto parts = std::make_shared<ops::Split>(state, ops::Constant::create(ov::element::i64, {}, {1}), layers);
    const ov::OutputVector outputs = parts->outputs();
    return {outputs.begin(), outputs.end()};
}

// The inverse of layersOf, in the same layer order and with the shape of the state inputs, so a
// caller can copy the output straight back as the next input.
Value asStateOutput(const std::vector<Value>& layers, const Sizes& sizes)
{
    auto joined = std::make_shared<ops::Concat>(ov::OutputVector(layers.begin(), layers.end()), 1);
    auto shaped = std::make_shared<ops::Reshape>(
        joined, integers({sizes.lanes, sizes.predictionLayers * sizes.predictionHidden, 1, 1}), false);
    return std::make_shared<ops::Convert>(shaped, ov::element::f16);
}

// [lanes, hidden] prediction, [lanes, hidden, width] frames → [lanes, classes, 1, width] scores.
Value joint(const Value& prediction, const Value& frames, const SafetensorsIndex& index, const Sizes& sizes)
{
    auto byFrame = std::make_shared<ops::Transpose>(frames, integers({0, 2, 1}));
    // The prediction becomes [lanes, 1, hidden] and is broadcast over the frames, so one
    // prediction is scored against each of them.
    auto summed = std::make_shared<ops::Add>(byFrame, std::make_shared<ops::Unsqueeze>(prediction, integers({1})));
    auto scores = graph::linear(graph::relu(summed), matrix(floats(index, QStringLiteral("joint.head.weight")), sizes),
        graph::constant(floats(index, QStringLiteral("joint.head.bias"))));
    // Classes go before frames, so for a single lane the score of class c at frame k is at c ×
    // width + k, the index BatchRecognizer::decode computes.
    auto byClass = std::make_shared<ops::Transpose>(scores, integers({0, 2, 1}));
    return std::make_shared<ops::Reshape>(
        byClass, integers({sizes.lanes, sizes.classes(), 1, sizes.decodeWidth}), false);
}

} // namespace

std::shared_ptr<ov::Model> decoderNetwork(const Sizes& sizes, const SafetensorsIndex& index)
{
    const std::int64_t stateWidth = sizes.predictionLayers * sizes.predictionHidden;
    auto embed = input("embed", {sizes.lanes, sizes.predictionHidden, 1, 1});
    auto hiddenIn = input("h_in", {sizes.lanes, stateWidth, 1, 1});
    auto cellIn = input("c_in", {sizes.lanes, stateWidth, 1, 1});
    auto encoderStep = input("enc_step", {sizes.lanes, sizes.predictionHidden, 1, sizes.decodeWidth});

    Value x = asFloats(embed, {sizes.lanes, sizes.predictionHidden});
    const auto hidden = layersOf(asFloats(hiddenIn, {sizes.lanes, stateWidth}), sizes.predictionLayers);
    const auto cell = layersOf(asFloats(cellIn, {sizes.lanes, stateWidth}), sizes.predictionLayers);
    std::vector<Value> hiddenOut, cellOut;
    // Each layer's new hidden state is the input of the layer above, while its hidden and cell
    // states are also collected for the outputs.
    for (std::int64_t layer = 0; layer < sizes.predictionLayers; ++layer) {
        const graph::LstmState next = graph::lstmStep(x, {hidden[layer], cell[layer]}, lstmLayer(index, layer, sizes));
        hiddenOut.push_back(next.hidden);
        cellOut.push_back(next.cell);
        x = next.hidden;
    }
    // Only the joint sees this projection; "h_out" carries the unprojected state, which is what
    // the next LSTM step needs.
    auto prediction = graph::linear(x, matrix(floats(index, QStringLiteral("decoder.decoder_projector.weight")), sizes),
        graph::constant(floats(index, QStringLiteral("decoder.decoder_projector.bias"))));
    auto frames = asFloats(encoderStep, {sizes.lanes, sizes.predictionHidden, sizes.decodeWidth});
    auto logits = std::make_shared<ops::Convert>(joint(prediction, frames, index, sizes), ov::element::f16);
    // BatchRecognizer binds its buffers by these names and those of the four inputs, so a renamed
    // tensor has to be renamed there too.
    return graph::namedModel(
        {{"logits", logits}, {"h_out", asStateOutput(hiddenOut, sizes)}, {"c_out", asStateOutput(cellOut, sizes)}},
        {embed, hiddenIn, cellIn, encoderStep});
}

} // namespace zindle::parakeet
