#pragma once
// The three networks of the speech engine, built from the publisher's weights, and the sizes they are built from.
// Internal to this folder: the engine's preparation and the batch recogniser build the same networks, the one with
// 8-bit matrices, the other with the published values. One thread at a time.

#include "Networks/Graph/Layers.h"
#include "Networks/Graph/Safetensors.h"

#include <openvino/runtime/core.hpp>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zindle::parakeet {

// How the matrices of matrix products are stored: 8 bits a weight for the engine, or the publisher's own values.
enum class MatrixWeights { eightBit, asPublished };

// What config.json and processor_config.json say, and the window the engine cuts.
struct Sizes
{
    // Audio front end.
    std::int64_t sampleRate, hopLength, fftLength, windowLength, mels;
    double preemphasis;
    // Encoder.
    std::int64_t hidden, layers, heads, intermediate, convolutionKernel, subsamplingChannels, subsamplingFactor;
    // Prediction network and joint.
    std::int64_t predictionHidden, predictionLayers, vocabulary, blank;
    std::vector<std::int64_t> durations;
    // The window.
    std::int64_t windowSamples, paddedSamples, rows, melFrames, encoderFrames, lanes, decodeWidth;
    MatrixWeights matrices = MatrixWeights::eightBit;

    // Tokens, the blank, then durations.
    std::int64_t classes() const { return vocabulary + 1 + std::int64_t(durations.size()); }
};

Sizes readSizes(
    const QString& publisherFolder, std::int64_t windowSeconds, std::int64_t lanes, std::int64_t decodeWidth);

// The tokenizer's pieces in the order of their ids, as many as the vocabulary. Throws JsonFailure.
QStringList readVocabulary(const QString& publisherFolder, const Sizes& sizes);
// The prediction network's embedding table, one row a token class (the blank last). Throws WeightsError.
std::vector<float> embeddingValues(const SafetensorsIndex& weights, const Sizes& sizes);

// The one runtime of this folder's networks: a second instance would load the CPU plug-in again.
ov::Core& runtime();

// A matrix of a matrix product, stored as `sizes.matrices` says.
graph::Value matrix(const graph::Floats& weight, const Sizes& sizes);

std::shared_ptr<ov::Model> melNetwork(const Sizes& sizes);
std::shared_ptr<ov::Model> encoderNetwork(const Sizes& sizes, const SafetensorsIndex& weights);
std::shared_ptr<ov::Model> decoderNetwork(const Sizes& sizes, const SafetensorsIndex& weights);

} // namespace zindle::parakeet
