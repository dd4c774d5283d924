/*
 * Pulls fixed-size chunks from a file reader through a converter and appends the results to the
 * caller's buffer. The constructor settles the chunk size and the length estimate, and refuses
 * input without audio. Each read() loops until its count is met; at the file's end it calls
 * drain() once for the samples the converter still holds, and later reads return 0.
 */
#include "Quomi/FileAudioStream.h"

#include "Quomi/QuomiError.h"

#include "AudioIO/AudioFile.h"
#include "AudioIO/AudioIOError.h"

#include <QFileInfo>

#include <algorithm>

namespace kvt {

FileAudioStream::FileAudioStream(const QString& path, double sampleRate, double chunkSeconds)
{
    const auto noAudio = [&] { return QuomiError::invalidAudio(path + QStringLiteral(" decoded to no audio")); };
    const QFileInfo info(path);
    // A path that is no regular file passes this check and goes on to the reader.
    if (info.isFile() && info.size() == 0)
        throw noAudio();
    try {
        file_ = std::make_unique<AudioFileReader>(path);
    } catch (const AudioIOError& error) {
        throw QuomiError::invalidAudio(path + QStringLiteral(": ") + error.detail());
    }
    if (file_->length() < 1)
        throw noAudio();
    try {
        converter_ = std::make_unique<AudioConverter>(file_->sampleRate(), file_->channels(), sampleRate, 1);
    } catch (const AudioIOError&) {
        throw noAudio();
    }
    // In source frames: 44100 Hz and 0.5 s give 22050. At least 1, since a request for zero frames
    // could look like the file's end.
    chunkFrames_ = std::max<std::int64_t>(1, std::int64_t(file_->sampleRate() * chunkSeconds));
    totalSamples_ = std::int64_t(double(file_->length()) * sampleRate / file_->sampleRate());
}

FileAudioStream::~FileAudioStream() = default;

// Returns the number of samples appended, which can exceed `count` because chunks are kept whole,
// or fall short of it at the file's end.
std::int64_t FileAudioStream::read(std::int64_t count, Samples& into)
{
    if (finished_)
        return drain(into);
    if (count < 1)
        return 0;
    std::int64_t total = 0;
    ChannelSamples source;
    ChannelSamples converted;
    while (true) {
        for (Samples& channel : source)
            channel.clear();
        std::int64_t frames = 0;
        try {
            frames = file_->read(chunkFrames_, source);
        } catch (const AudioIOError& error) {
            throw QuomiError::invalidAudio(QStringLiteral("read failed: ") + error.detail());
        }
        // The declared length of compressed files is an estimate, so the file ends where its decoder does.
        if (frames == 0) {
            finished_ = true;
            break;
        }
        converted.assign(1, {});
        try {
            converter_->convert(source, frames, converted);
        } catch (const AudioIOError& error) {
            throw QuomiError::invalidAudio(QStringLiteral("convert failed: ") + error.detail());
        }
        into.insert(into.end(), converted.front().begin(), converted.front().end());
        total += std::int64_t(converted.front().size());
        // A chunk that converts to nothing loops again, as a caller may take 0 for the end of the
        // stream.
        if (total >= count)
            return total;
    }
    return total + drain(into);
}

std::int64_t FileAudioStream::drain(Samples& into)
{
    if (drained_)
        return 0;
    // Set before the flush, so that one that throws is not repeated.
    drained_ = true;
    ChannelSamples tail(1);
    try {
        converter_->flush(tail);
    } catch (const AudioIOError& error) {
        throw QuomiError::invalidAudio(QStringLiteral("drain failed: ") + error.detail());
    }
    into.insert(into.end(), tail.front().begin(), tail.front().end());
    return std::int64_t(tail.front().size());
}

} // namespace kvt
