/*
 * Records the microphone as 16 kHz mono in memory and passes the sound on while it arrives. After
 * start, each buffer reaches deliver, which converts it, drops the warm-up, stores what fits under
 * the limit and sends that to the follower unchanged and to the streaming sink after level
 * processing. stop ends the microphone, closes both sinks and hands over the samples. lock_ guards
 * the samples, sinks and meter state shared with the microphone's callback; configuration_ is set
 * exactly while a recording runs.
 */
#include "Input/AudioCapture.h"

#include <cmath>

namespace zindle {
namespace {

const char* const noMicrophone = "No working microphone was found. Check Sound settings and try again.";

CaptureConfiguration configurationOf(const MicrophoneFormat& format)
{
    return {format.sampleRate, format.channels, format.device};
}

// Keeps the converter's arithmetic valid: zero channels would divide by zero, and a rate of zero
// would give a step of 0, with which its loop never ends.
bool usable(const MicrophoneFormat& format)
{
    return format.sampleRate > 0 && format.channels > 0;
}

} // namespace

// Interleaved input of any rate and channel count to 16 kHz mono: channels are averaged, then resampled by linear
// interpolation, carrying the position and the last frame from one buffer to the next.
class AudioCapture::Converter
{
public:
    Converter(double inputRate, quint32 channels) : step_(inputRate / AudioCapture::sampleRate), channels_(channels) {}

    std::vector<float> convert(std::span<const float> interleaved)
    {
        const std::size_t frames = interleaved.size() / channels_;
        std::vector<float> mono(frames);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            float sum = 0;
            for (quint32 channel = 0; channel < channels_; ++channel)
                sum += interleaved[frame * channels_ + channel];
            mono[frame] = sum / float(channels_);
        }
        if (step_ == 1.0)
            return mono;
        std::vector<float> output;
        output.reserve(std::size_t(double(frames) / step_) + 64);
        // Positions count from the previous buffer's last frame, which stands at -1.
        while (position_ < double(frames) - 1) {
            // At 48 kHz the step is 3. Four frames yield one sample at 0, the position reaches 3
            // and becomes 3 - 4 = -1, so the next buffer begins with the remembered frame. The
            // loop leaves the position at no less than frames - 1, so the index never falls below
            // -1.
            const auto before = std::ptrdiff_t(std::floor(position_));
            const double fraction = position_ - double(before);
            const float left = before < 0 ? previous_ : mono[std::size_t(before)];
            const float right = mono[std::size_t(before + 1)];
            output.push_back(float(left + (right - left) * fraction));
            position_ += step_;
        }
        if (frames > 0) {
            previous_ = mono.back();
            position_ -= double(frames);
        }
        return output;
    }

private:
    double step_;
    quint32 channels_;
    double position_ = 0;
    float previous_ = 0;
};

AudioCapture::AudioCapture(Microphone& microphone) : microphone_(microphone)
{}

AudioCapture::~AudioCapture()
{
    stop();
}

void AudioCapture::start(double discardInitialSeconds)
{
    const MicrophoneFormat format = microphone_.currentFormat();
    if (!usable(format))
        throw MicrophoneFailure(QString::fromLatin1(noMicrophone));
    {
        std::lock_guard lock(lock_);
        samples_.clear();
        speechLevel_ = {};
        // Counted after conversion: 0.25 s are 4000 samples. A negative time drops nothing.
        warmupSamples_ = std::size_t(std::max(0.0, discardInitialSeconds * sampleRate));
        lastMeterTime_.reset();
    }
    converter_ = std::make_unique<Converter>(format.sampleRate, format.channels);
    configuration_ = configurationOf(format);
    resumeAttempts_ = 0;
    try {
        startMicrophone();
    } catch (...) {
        configuration_.reset();
        throw;
    }
}

void AudioCapture::startMicrophone()
{
    const MicrophoneFormat started =
        microphone_.start([this](std::span<const float> interleaved) { deliver(interleaved); });
    // The converter was built for the expected format; another rate would change the speed of the
    // sound.
    if (started.sampleRate != configuration_->sampleRate || started.channels != configuration_->channels) {
        microphone_.stop();
        throw MicrophoneFailure(QString::fromLatin1(noMicrophone));
    }
}

std::vector<float> AudioCapture::stop()
{
    if (configuration_) {
        configuration_.reset();
        // Called without lock_, which deliver needs, so a callback still running can finish.
        microphone_.stop();
    }
    std::lock_guard lock(lock_);
    if (streamingSink_)
        std::exchange(streamingSink_, nullptr)->close();
    if (follower_)
        std::exchange(follower_, nullptr)->close();
    return std::exchange(samples_, {});
}

std::vector<float> AudioCapture::follow(std::shared_ptr<Chunks> sink)
{
    if (!configuration_) {
        sink->close();
        return {};
    }
    // Storing the sink and copying the samples under one lock means the follower neither misses a
    // chunk nor gets one twice.
    std::lock_guard lock(lock_);
    if (follower_)
        follower_->close();
    follower_ = std::move(sink);
    return samples_;
}

void AudioCapture::setStreamingSink(std::shared_ptr<Chunks> sink)
{
    std::lock_guard lock(lock_);
    streamingSink_ = std::move(sink);
}

bool AudioCapture::recoverConfigurationChange()
{
    if (!configuration_)
        return true;
    const MicrophoneFormat now = microphone_.currentFormat();
    if (!usable(now) || configurationOf(now) != *configuration_)
        return false;
    if (!microphone_.isRecording()) {
        // One restart is allowed for each start; the samples so far are kept.
        if (resumeAttempts_ > 0)
            return false;
        ++resumeAttempts_;
        microphone_.stop();
        try {
            startMicrophone();
        } catch (const Failure&) {
            return false;
        }
    }
    return true;
}

void AudioCapture::deliver(std::span<const float> interleaved)
{
    std::vector<float> chunk = converter_->convert(interleaved);
    std::unique_lock lock(lock_);
    const std::size_t warmup = std::min(chunk.size(), warmupSamples_);
    warmupSamples_ -= warmup;
    const std::span<const float> heard = std::span<const float>(chunk).subspan(warmup);

    const std::size_t held = samples_.size();
    const std::size_t room = held < sampleLimit ? sampleLimit - held : 0;
    const std::span<const float> accepted = heard.first(std::min(room, heard.size()));
    samples_.insert(samples_.end(), accepted.begin(), accepted.end());
    if (!accepted.empty() && follower_)
        follower_->send(std::vector<float>(accepted.begin(), accepted.end()));
    if (!accepted.empty() && streamingSink_)
        streamingSink_->send(speechLevel_.process(accepted));
    // True only for the chunk that fills the store: with room for 100, a chunk of 160 keeps 100
    // and reports, and the next finds no room and stays silent.
    const bool reachedLimit = held < sampleLimit && heard.size() >= room;

    const Clock::TimePoint now = Clock::current().now();
    const bool meter = !lastMeterTime_ || now - *lastMeterTime_ > levelInterval;
    if (meter)
        lastMeterTime_ = now;
    lock.unlock();
    if (meter && onLevel)
        onLevel(levelOf(heard));
    if (reachedLimit && onLimit)
        onLimit();
}

// Of the chunk after the warm-up, before the limit and before gain.
float AudioCapture::levelOf(std::span<const float> chunk)
{
    double squares = 0;
    for (float sample : chunk)
        squares += double(sample) * sample;
    const double rms = chunk.empty() ? 0 : std::sqrt(squares / double(chunk.size()));
    // Maps -72 dB to 0 and -12 dB to 1; an rms of 0.1 is -20 dB and gives 52 / 60, about 0.87. The
    // floor keeps silence out of the logarithm.
    const double level = (20 * std::log10(std::max(rms, 0.00001)) + 72) / 60;
    return float(std::clamp(level, 0.0, 1.0));
}

} // namespace zindle
