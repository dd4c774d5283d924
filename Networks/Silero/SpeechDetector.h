#pragma once
// SpeechDetector: the publisher's voice-activity network, which tells speech from silence, noise and tones in
// 16 kHz mono audio. It examines the audio in pieces of 512 samples, each seen with the 64 samples before it, and
// carries its recurrent state from piece to piece. Slow to load, quick to run: build it off the main thread, and use
// it from one thread at a time; another() gives a detector of its own on the same loaded network, quickly.

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace zindle {

class SpeechDetector
{
public:
    static constexpr int sampleRate = 16000;
    static constexpr int pieceSamples = 512;
    static constexpr float speechProbability = 0.5f;

    // Loads the network file (the publisher's "silero_vad_op18_ifless.onnx") for the CPU. Fails with "The speech
    // detector could not be loaded." when the file is missing or is not that network.
    explicit SpeechDetector(const QString& modelPath);
    ~SpeechDetector();
    SpeechDetector(const SpeechDetector&) = delete;
    SpeechDetector& operator=(const SpeechDetector&) = delete;

    // A detector on the same loaded network with a state of its own, which may run on another thread meanwhile.
    // Takes a moment where loading takes a tenth of a second.
    std::unique_ptr<SpeechDetector> another() const;

    // The probability of speech in each piece of the recording, in order; the last piece is padded with silence.
    // Each call starts from a fresh state.
    std::vector<float> probabilities(std::span<const float> samples);
    // The same for more of a recording that grows, carrying the state and context on from the call before (or from
    // a fresh state, after probabilities()). Give whole pieces, but for the recording's last samples.
    std::vector<float> carryOn(std::span<const float> samples);

    // Speech is present when any piece's probability is a finite number of at least one half.
    static bool showsSpeech(const std::vector<float>& probabilities);
    bool containsSpeech(std::span<const float> samples) { return showsSpeech(probabilities(samples)); }

private:
    struct Loaded;
    struct Network;
    static std::shared_ptr<Loaded> load(const QString& modelPath);
    explicit SpeechDetector(std::shared_ptr<Loaded> loaded);

    std::unique_ptr<Network> network_;
};

} // namespace zindle
