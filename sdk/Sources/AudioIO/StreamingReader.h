#pragma once
// StreamingReader: a file's audio piece by piece, as 32-bit float samples at a chosen rate and channel count, for
// audio too long to hold whole; StreamingWriter: interleaved samples piece by piece into a file whose format follows
// its extension (WAV when it names none). Memory stays within the piece size and one 65536-frame block. Errors are
// AudioIOError. Each object belongs to one thread at a time.

#include "AudioIO/AudioFileFormat.h"
#include "AudioIO/Resample.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace kvt {

class AudioConverter;
class AudioFileReader;
class AudioFileWriter;

class StreamingReader final
{
public:
    // `channels` absent: the file's own. Throws decodeFailed "open PATH: …", "cannot build … format",
    // "cannot convert … to …".
    StreamingReader(const QString& path, double sampleRate, std::optional<int> channels = std::nullopt);
    ~StreamingReader();

    std::int64_t totalSourceFrames() const { return totalSourceFrames_; }
    double sourceSampleRate() const { return sourceSampleRate_; }
    int channelCount() const { return channelCount_; }
    std::int64_t sourceFramePosition() const;

    // The next piece of at most `maxFrames` frames, one list per channel; nothing once the audio has ended.
    std::optional<ChannelSamples> nextChannels(std::int64_t maxFrames);
    // The first channel of the next piece.
    std::optional<Samples> next(std::int64_t maxFrames);

private:
    std::unique_ptr<AudioFileReader> file_;
    std::unique_ptr<AudioConverter> converter_;
    ChannelSamples converted_; // converted frames not yet handed out
    bool sourceEnded_ = false;
    bool finished_ = false;
    std::int64_t totalSourceFrames_ = 0;
    double sourceSampleRate_ = 0;
    double targetRate_ = 0;
    int channelCount_ = 1;
};

class StreamingWriter final
{
public:
    // `format` absent: the one the extension names, else WAV. Throws unsupported "cannot describe …",
    // "cannot open … for writing: …".
    StreamingWriter(const QString& path, int sampleRate, int channels, std::optional<AudioFileFormat> format = {});
    ~StreamingWriter();

    // Interleaved samples; a trailing partial frame is dropped. Throws unsupported "write failed: …", or
    // "writer already finished".
    void write(std::span<const float> interleaved);
    // Writes what is pending and closes the file; later writes fail. Throws unsupported "write failed: …".
    void finish();

private:
    std::unique_ptr<AudioFileWriter> file_;
    int channels_;
    static constexpr std::int64_t blockFrames = 65536;
};

} // namespace kvt
