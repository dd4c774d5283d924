/*
 * Reads and writes audio files in pieces, wrapping the file classes and rewording their
 * AudioIOErrors. The reader hands file frames straight through when rate and channel count already
 * match; otherwise it feeds them to a converter and keeps the surplus output for the next call. A
 * read of zero frames marks the end of the source, after which the converter is flushed once and
 * its remaining frames are handed out. The writer cuts its input into blocks and must be finished
 * to report errors from closing; after that it accepts no more samples.
 */
#include "AudioIO/StreamingReader.h"

#include "AudioIO/AudioFile.h"
#include "AudioIO/AudioIOError.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kvt {

namespace {

// Formats a rate for error messages with trailing zeros removed but one decimal kept: 16000 gives
// "16000.0" and 22050.5 gives "22050.5".
QString decimal(double value)
{
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(u'0') && !text.endsWith(u".0"))
        text.chop(1);
    return text;
}

// A floor in source frames, so that requests for tiny pieces do not become equally tiny file
// reads.
constexpr std::int64_t minimumSourceRead = 4096;

} // namespace

StreamingReader::StreamingReader(const QString& path, double sampleRate, std::optional<int> channels)
{
    try {
        file_ = std::make_unique<AudioFileReader>(path);
    } catch (const AudioIOError& error) {
        throw AudioIOError::decodeFailed(QStringLiteral("open %1: %2").arg(path, error.detail()));
    }
    totalSourceFrames_ = file_->length();
    sourceSampleRate_ = file_->sampleRate();
    // A request for zero or fewer channels becomes one, so the converted lists are never without a
    // front element.
    channelCount_ = std::max(1, channels.value_or(file_->channels()));
    targetRate_ = sampleRate;
    if (!Resample::isSupportedRate(sampleRate) || channelCount_ > 64)
        throw AudioIOError::decodeFailed(
            QStringLiteral("cannot build %1 Hz %2ch format").arg(decimal(sampleRate)).arg(channelCount_));
    // Leaving converter_ null is what tells nextChannels to pass file pieces through.
    if (sampleRate == sourceSampleRate_ && channelCount_ == file_->channels())
        return;
    try {
        converter_ = std::make_unique<AudioConverter>(sourceSampleRate_, file_->channels(), sampleRate, channelCount_);
    } catch (const AudioIOError&) {
        throw AudioIOError::decodeFailed(QStringLiteral("cannot convert %1ch %2 Hz float32 to %3ch %4 Hz")
                .arg(file_->channels())
                .arg(decimal(sourceSampleRate_))
                .arg(channelCount_)
                .arg(decimal(sampleRate)));
    }
    converted_.resize(std::size_t(channelCount_));
}

// Defined here because the header only forward-declares the classes that the unique pointers
// delete.
StreamingReader::~StreamingReader() = default;

std::int64_t StreamingReader::sourceFramePosition() const
{
    return file_->position();
}

std::optional<ChannelSamples> StreamingReader::nextChannels(std::int64_t maxFrames)
{
    // Once the end has been reported, later calls return nothing without touching the file.
    if (finished_)
        return std::nullopt;
    if (maxFrames < 1 || maxFrames > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        throw AudioIOError::decodeFailed(QStringLiteral("cannot allocate a %1-frame buffer").arg(maxFrames));
    ChannelSamples piece;
    if (!converter_) {
        try {
            if (file_->read(maxFrames, piece) == 0)
                finished_ = true;
        } catch (const AudioIOError& error) {
            throw AudioIOError::decodeFailed(QStringLiteral("read: ") + error.detail());
        }
        if (finished_)
            return std::nullopt;
        return piece;
    }
    // Source frames that should give about `maxFrames` frames out; the converter keeps the rest for the next piece.
    const auto wanted = std::int64_t(std::ceil(double(maxFrames) * sourceSampleRate_ / targetRate_));
    // Going from 48000 to 16000 Hz with maxFrames 1000, wanted is 3000 but 4096 frames are read.
    // They give about 1365 frames, of which 1000 go out and the rest wait in converted_. The loop
    // repeats because a converter may return less than the ratio suggests.
    while (std::int64_t(converted_.front().size()) < maxFrames && !sourceEnded_) {
        ChannelSamples source;
        std::int64_t read = 0;
        try {
            read = file_->read(std::max(wanted, minimumSourceRead), source);
        } catch (const AudioIOError& error) {
            // A failed read must not pass for the end of the file.
            throw AudioIOError::decodeFailed(QStringLiteral("read: ") + error.detail());
        }
        // Setting sourceEnded_ ends the loop, so the flush that releases the converter's last
        // frames happens once.
        if (read == 0) {
            sourceEnded_ = true;
            converter_->flush(converted_);
        } else {
            converter_->convert(source, read, converted_);
        }
    }
    // The last piece may be shorter than maxFrames.
    const auto frames = std::min<std::size_t>(std::size_t(maxFrames), converted_.front().size());
    if (frames == 0) {
        finished_ = true;
        return std::nullopt;
    }
    piece.resize(converted_.size());
    for (std::size_t channel = 0; channel < converted_.size(); ++channel) {
        Samples& held = converted_[channel];
        piece[channel].assign(held.begin(), held.begin() + std::ptrdiff_t(frames));
        // Removing what was just copied leaves the next unread frame at the front of every
        // channel.
        held.erase(held.begin(), held.begin() + std::ptrdiff_t(frames));
    }
    return piece;
}

// The other channels' frames are consumed as well, so mixing calls to next and nextChannels skips
// audio in those channels.
std::optional<Samples> StreamingReader::next(std::int64_t maxFrames)
{
    std::optional<ChannelSamples> piece = nextChannels(maxFrames);
    if (!piece || piece->empty())
        return std::nullopt;
    return std::move(piece->front());
}

StreamingWriter::StreamingWriter(
    const QString& path, int sampleRate, int channels, std::optional<AudioFileFormat> format)
    : channels_(channels)
{
    // An explicit format wins over the extension, and WAV is the last resort.
    const AudioFileFormat chosen =
        format.value_or(AudioFileFormat::inferred(QFileInfo(path).suffix()).value_or(AudioFileFormat::wav()));
    file_ = std::make_unique<AudioFileWriter>(path, chosen, sampleRate, channels);
}

StreamingWriter::~StreamingWriter() = default;

void StreamingWriter::write(std::span<const float> interleaved)
{
    if (!file_)
        throw AudioIOError::unsupported(QStringLiteral("writer already finished"));
    // The divisor is kept at one or more so that a channel count of 0 cannot divide by zero.
    const std::int64_t frames = std::int64_t(interleaved.size()) / std::max(channels_, 1);
    try {
        // 150000 frames go out as blocks of 65536, 65536 and 18928.
        for (std::int64_t first = 0; first < frames; first += blockFrames)
            file_->write(interleaved.data() + first * channels_, std::min(blockFrames, frames - first));
    } catch (const AudioIOError& error) {
        throw AudioIOError::unsupported(QStringLiteral("write failed: ") + error.detail());
    }
}

void StreamingWriter::finish()
{
    if (!file_)
        return;
    // Ownership moves out before finishing, so the file object is released and the writer counts
    // as finished even if this throws. A second finish then does nothing.
    const std::unique_ptr<AudioFileWriter> file = std::move(file_);
    try {
        file->finish();
    } catch (const AudioIOError& error) {
        throw AudioIOError::unsupported(QStringLiteral("write failed: ") + error.detail());
    }
}

} // namespace kvt
