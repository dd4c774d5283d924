#pragma once
// WhisperDecoder: English transcription with a Whisper model, window by window. Each 30 s window is decoded
// greedily, and decoded again at a higher temperature when the text repeats itself or the model was unsure, unless
// the model judges the window silent. Used from one thread at a time, like its network.

#include "Networks/Whisper/WhisperNetwork.h"
#include "Networks/Whisper/WhisperTokenizer.h"

#include <QString>

#include <random>
#include <stop_token>

namespace zindle {

struct WhisperDecodingOptions
{
    float temperature = 0.0f;
    float temperatureIncrement = 0.2f;
    int fallbacks = 5;
    int topK = 5; // sampling above temperature 0 picks among this many
    float compressionRatioThreshold = 2.4f;
    float logProbabilityThreshold = -1.0f;
    float firstTokenLogProbabilityThreshold = -1.5f;
    float noSpeechThreshold = 0.6f;
    float windowClipSeconds = 1.0f; // a last window with less audio than this is not decoded on its own
};

// The text of one window, and the measures that chose it.
struct WhisperWindowResult
{
    QString text;
    std::vector<int> tokens;
    float temperature = 0;
    float averageLogProbability = 0;
    float firstTokenLogProbability = 0;
    float compressionRatio = 0;
    float noSpeechProbability = 0;
    bool silent = false;
};

class WhisperDecoder
{
public:
    WhisperDecoder(WhisperNetwork& network, const WhisperTokenizer& tokenizer, WhisperDecodingOptions options = {});

    // One result for each window of 16 kHz mono samples, in order. Stops with TaskCancelled between tokens once
    // `stop` is requested.
    std::vector<WhisperWindowResult> transcribeWindows(std::span<const float> samples, std::stop_token stop = {});

    // The windows' texts, each trimmed, joined by single spaces; silent windows add nothing.
    QString transcribe(std::span<const float> samples, std::stop_token stop = {});

    // How much zlib shrinks the text: repeated phrases shrink well.
    static float compressionRatio(const QString& text);

private:
    WhisperWindowResult decodeWindow(float temperature, const std::stop_token& stop);
    std::vector<int> prompt() const;
    int pick(std::vector<float>& logits, float temperature);

    WhisperNetwork& network_;
    const WhisperTokenizer& tokenizer_;
    WhisperDecodingOptions options_;
    std::mt19937 random_{20240101};
};

} // namespace zindle
