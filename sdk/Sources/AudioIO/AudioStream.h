#pragma once
// AudioStream: the pull source the recogniser reads its audio from, mono 32-bit float samples at the model's rate,
// a piece at a time; ArrayAudioStream serves samples already in memory. A stream belongs to one transcription and
// is used on one thread.

#include "AudioIO/Resample.h"

#include <cstdint>
#include <optional>

namespace kvt {

class AudioStream
{
public:
    virtual ~AudioStream() = default;

    // How many samples the source will deliver, when it can tell.
    virtual std::optional<std::int64_t> totalSamples() const = 0;
    // Appends samples to `into` and returns how many; 0 means the source has ended. It may append fewer or more than
    // `count`.
    virtual std::int64_t read(std::int64_t count, Samples& into) = 0;
};

class ArrayAudioStream final : public AudioStream
{
public:
    explicit ArrayAudioStream(Samples samples) : samples_(std::move(samples)) {}

    std::optional<std::int64_t> totalSamples() const override { return std::int64_t(samples_.size()); }
    std::int64_t read(std::int64_t count, Samples& into) override;
    std::int64_t position() const { return position_; }

private:
    Samples samples_;
    std::int64_t position_ = 0;
};

} // namespace kvt
