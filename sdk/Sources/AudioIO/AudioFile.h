#pragma once
// The module's three workers on FFmpeg's libraries, which every reader and writer of the SDK stands on:
// - AudioFileReader decodes one file in order into planar 32-bit floats at the file's own rate and channel count;
// - AudioConverter changes rate and channel count, keeping its filter's state from one piece to the next, so that a
//   long file converts piece by piece exactly as it would whole; mixing down to one channel averages the channels;
// - AudioFileWriter encodes planar 32-bit floats into a WAV, AIFF, CAF, M4A, MP4 or ADTS file.
// Their errors are AudioIOError carrying the library's own description; the callers put their context before it.
// Each object belongs to one thread at a time.

#include "AudioIO/AudioFileFormat.h"
#include "AudioIO/Resample.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace kvt {

class AudioFileReader
{
public:
    // Throws AudioIOError::decodeFailed with the description of why the file cannot be opened as audio.
    explicit AudioFileReader(const QString& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    double sampleRate() const;
    int channels() const;
    // The frames the file declares: exact for PCM containers, from the container's duration otherwise; 0 when the
    // file does not say.
    std::int64_t length() const;
    // Frames delivered so far.
    std::int64_t position() const;
    // Appends up to `maxFrames` frames to each channel's list of `output` (resized to the channel count) and returns
    // their number; 0 once the file has ended. Throws AudioIOError::decodeFailed with the description.
    std::int64_t read(std::int64_t maxFrames, ChannelSamples& output);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class AudioConverter
{
public:
    // Throws AudioIOError::decodeFailed when the library cannot convert between the two.
    AudioConverter(double fromRate, int fromChannels, double toRate, int toChannels);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // Appends the conversion of `frames` frames of `input` to `output` and returns how many frames it appended.
    std::int64_t convert(const ChannelSamples& input, std::int64_t frames, ChannelSamples& output);
    // Appends what the filter still holds, once the input has ended.
    std::int64_t flush(ChannelSamples& output);

private:
    std::int64_t run(const float* const* input, int frames, ChannelSamples& output);

    struct State;
    std::unique_ptr<State> state_;
};

class AudioFileWriter
{
public:
    // Checks that the format can be described and encoded before anything is written, then replaces a file (never
    // a folder) at `path`. Throws AudioIOError::unsupported: "cannot describe …", "cannot open … for writing: …".
    AudioFileWriter(const QString& path, AudioFileFormat format, int sampleRate, int channels);
    ~AudioFileWriter(); // finishes quietly when finish() was not called
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // `frames` frames of interleaved samples. Throws AudioIOError::unsupported with the library's description.
    void write(const float* interleaved, std::int64_t frames);
    // Writes what the encoder holds and closes the file. Throws AudioIOError::unsupported with the description.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace kvt
