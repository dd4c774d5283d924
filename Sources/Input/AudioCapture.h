#pragma once
// Records the default microphone as 16 kHz mono float samples: keeps the whole recording for batch recognition,
// hands each accepted chunk to a local listener as it comes, streams gain-adjusted chunks to a live recogniser while
// one listens, reports an input level at most every 0.03 s, drops the start of a recording while the start cue
// plays, and stops taking audio at 300 s, saying so once.
//
// start(), stop(), follow() and recoverConfigurationChange() on the owner's thread (the main thread). The microphone
// delivers on its audio thread, and onLevel and onLimit are called there, outside the lock; they must return quickly.

#include "Input/SpeechInputLevel.h"
#include "Platform/Microphone.h"
#include "Support/Async/Channel.h"
#include "Support/Async/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zindle {

// The input format and device of a running capture.
struct CaptureConfiguration
{
    double sampleRate = 0;
    quint32 channels = 0;
    quint32 device = 0;
    bool operator==(const CaptureConfiguration&) const = default;
};

class AudioCapture
{
public:
    using Chunks = Channel<std::vector<float>>;

    static constexpr double sampleRate = 16000;
    static constexpr std::size_t sampleLimit = 4'800'000;
    static constexpr Clock::Duration levelInterval{30};

    explicit AudioCapture(Microphone& microphone);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Begins a recording whose first `discardInitialSeconds` are dropped. Throws a Failure when there is no working
    // microphone or it will not start. Callers stop a running capture first.
    void start(double discardInitialSeconds);
    // Ends the recording, ends the stream of chunks, and returns every accepted sample.
    std::vector<float> stop();
    // The accepted samples of the recording so far, as stop() will return them; each chunk accepted after them goes
    // to `sink` as it comes, until stop() closes it. A sink given when nothing records is closed at once.
    std::vector<float> follow(std::shared_ptr<Chunks> sink);
    // After the microphone reported a change: true when the capture goes on (or none runs), false when it is lost.
    // A stopped input on the same device is restarted once per recording.
    bool recoverConfigurationChange();

    // Where gain-adjusted chunks go while a live recogniser listens; nullptr for none.
    void setStreamingSink(std::shared_ptr<Chunks> sink);

    std::function<void(float level)> onLevel; // 0...1, from -72 dBFS to -12 dBFS
    std::function<void()> onLimit;

    bool isRunning() const { return configuration_.has_value(); }

private:
    class Converter;

    void deliver(std::span<const float> interleaved);
    static float levelOf(std::span<const float> chunk);
    void startMicrophone();

    Microphone& microphone_;
    std::optional<CaptureConfiguration> configuration_;
    int resumeAttempts_ = 0;
    std::unique_ptr<Converter> converter_; // the audio thread's, once started

    std::mutex lock_; // between the audio thread and the owner
    std::vector<float> samples_;
    SpeechInputLevel speechLevel_;
    std::shared_ptr<Chunks> streamingSink_;
    std::shared_ptr<Chunks> follower_;
    std::optional<Clock::TimePoint> lastMeterTime_;
    std::size_t warmupSamples_ = 0;
};

} // namespace zindle
