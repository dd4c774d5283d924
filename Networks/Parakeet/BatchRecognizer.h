#pragma once
// BatchRecognizer: a publisher's Parakeet TDT folder ("config.json", "processor_config.json", "model.safetensors",
// "tokenizer.json") loaded directly, its weights used as published rather than in 8 bits, through the same network
// code as the speech engine. It cuts the audio into windows at quiet points, runs the front end and the encoder on
// each, and decodes tokens and durations greedily. Loading takes seconds and gigabytes, and transcribing is plain CPU
// work: construct and call it off the main thread, from one thread at a time.

#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <stop_token>
#include <vector>

namespace zindle {

// One token of a transcript, in seconds from the first sample.
struct RecognizedToken
{
    QString piece;
    double start = 0;
    double end = 0;
};

struct BatchTranscript
{
    QString text;
    std::vector<RecognizedToken> tokens;
};

class BatchRecognizer
{
public:
    static constexpr int sampleRate = 16000;

    // The entries that make a folder one to load.
    static const QStringList& requiredEntries();

    // Fails with "The speech model could not be loaded." for a folder that is incomplete, truncated or not a
    // Parakeet TDT model. `threads` 0: one for each core the process may use.
    explicit BatchRecognizer(const QString& folder, int threads = 0);
    ~BatchRecognizer();
    BatchRecognizer(const BatchRecognizer&) = delete;
    BatchRecognizer& operator=(const BatchRecognizer&) = delete;

    // 16 kHz mono samples; no samples give an empty transcript. Throws TaskCancelled when `stop` is requested
    // before a window.
    BatchTranscript transcribe(std::span<const float> samples, std::stop_token stop = {});

private:
    struct Networks;

    void encode(std::span<const float> window, std::int64_t validFrames);
    void decode(std::int64_t validFrames, double offset, BatchTranscript& transcript);

    std::unique_ptr<Networks> networks_;
};

} // namespace zindle
