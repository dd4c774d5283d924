#pragma once
// FileAudioStream: an audio file decoded chunk by chunk into mono 32-bit float samples at the model's rate, so that
// a long recording is never decoded whole. Its errors are QuomiError::invalidAudio. One transcription, one thread.

#include "AudioIO/AudioStream.h"

#include <QString>

#include <memory>

namespace kvt {

class AudioConverter;
class AudioFileReader;

class FileAudioStream final : public AudioStream
{
public:
    FileAudioStream(const QString& path, double sampleRate, double chunkSeconds);
    ~FileAudioStream() override;

    std::optional<std::int64_t> totalSamples() const override { return totalSamples_; }
    std::int64_t read(std::int64_t count, Samples& into) override;

private:
    std::int64_t drain(Samples& into);

    std::unique_ptr<AudioFileReader> file_;
    std::unique_ptr<AudioConverter> converter_;
    std::int64_t chunkFrames_ = 0;
    bool finished_ = false;
    bool drained_ = false;
    std::int64_t totalSamples_ = 0;
};

} // namespace kvt
