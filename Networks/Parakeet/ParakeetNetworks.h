#pragma once
// The three networks of the speech engine, built from the publisher's weights, and the sizes they are built from.
// Internal to the preparation; one thread.

#include "Networks/Graph/Layers.h"
#include "Networks/Graph/Safetensors.h"

#include <QString>

#include <memory>
#include <vector>

namespace zindle::parakeet {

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

    // Tokens, the blank, then durations.
    std::int64_t classes() const { return vocabulary + 1 + std::int64_t(durations.size()); }
};

Sizes readSizes(
    const QString& publisherFolder, std::int64_t windowSeconds, std::int64_t lanes, std::int64_t decodeWidth);

std::shared_ptr<ov::Model> melNetwork(const Sizes& sizes);
std::shared_ptr<ov::Model> encoderNetwork(const Sizes& sizes, const SafetensorsIndex& weights);
std::shared_ptr<ov::Model> decoderNetwork(const Sizes& sizes, const SafetensorsIndex& weights);

} // namespace zindle::parakeet
