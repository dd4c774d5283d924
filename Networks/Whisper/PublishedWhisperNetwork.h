#pragma once
// PublishedWhisperNetwork: a Whisper model's networks, built from the folder as its publisher ships it
// ("config.json" and "model.safetensors"). One network turns a 30 s window into log-mel features, encodes them and
// projects the keys and values that every decoder layer attends to; the other reads a prefix of tokens and scores
// the next one. Weights stay as published (32-bit floats), so the text follows the publisher's own implementation.
// Building takes a second or more and much memory: construct it off the main thread, then use it from one thread at
// a time.

#include "Networks/Whisper/WhisperNetwork.h"

#include <QString>

#include <memory>

namespace zindle {

struct WhisperSizes
{
    std::int64_t mels = 80;
    std::int64_t width = 384;
    std::int64_t heads = 6;
    std::int64_t encoderLayers = 4;
    std::int64_t decoderLayers = 4;
    std::int64_t vocabulary = 51865;
    std::int64_t audioPositions = 1500;
    std::int64_t textPositions = 448;
};

class PublishedWhisperNetwork : public WhisperNetwork
{
public:
    static constexpr int fftLength = 400;
    static constexpr int hopLength = 160;
    static constexpr int melFrames = windowSamples / hopLength;

    // Fails with "The speech model could not be loaded." when the folder's configuration or weights are missing,
    // truncated or not those of a Whisper model. `threads` 0: one for each core the process may use.
    explicit PublishedWhisperNetwork(const QString& folder, int threads = 0);
    ~PublishedWhisperNetwork() override;

    void encode(std::span<const float> window) override;
    std::vector<float> nextTokenLogits(std::span<const int> tokens) override;
    int textContext() const override;

    const WhisperSizes& sizes() const;
    // The log-mel features of the last encoded window, [mels × melFrames], for checks against the publisher's.
    std::vector<float> lastFeatures();

private:
    struct Networks;
    std::unique_ptr<Networks> networks_;
};

} // namespace zindle
