#pragma once
// WhisperNetwork: what decoding needs of a Whisper model's networks: encode one 30 s window of audio, then give the
// scores of the next token after a prefix of tokens, for that window. An implementation may keep its attention
// cache while each prefix extends the one before. Used from one thread at a time.

#include <span>
#include <vector>

namespace zindle {

class WhisperNetwork
{
public:
    static constexpr int sampleRate = 16000;
    static constexpr int windowSamples = 30 * sampleRate;

    virtual ~WhisperNetwork() = default;

    // `window` holds exactly windowSamples samples; audio shorter than a window is padded with silence.
    virtual void encode(std::span<const float> window) = 0;
    // One score for each token of the vocabulary.
    virtual std::vector<float> nextTokenLogits(std::span<const int> tokens) = 0;
    // The longest prefix, in tokens, that the text decoder can read.
    virtual int textContext() const = 0;
};

} // namespace zindle
