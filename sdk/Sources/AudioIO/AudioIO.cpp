/*
 * Decodes whole files or byte arrays into memory at a requested rate, and writes interleaved
 * samples to files. Every decode ends in decodeFile(), which passes pieces from the reader through
 * one converter; bytes take a detour through a temporary file. WAV output is written here directly
 * through a descriptor, while the other formats go through AudioFileWriter.
 */
#include "AudioIO/AudioIO.h"

#include "AudioIO/AudioFile.h"
#include "AudioIO/AudioIOError.h"
#include "AudioIO/WAV.h"

#include "Support/Files/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace kvt::AudioIO {

namespace {

ChannelSamples decodeFile(const QString& path, double sampleRate, std::optional<int> channels)
{
    std::optional<AudioFileReader> reader;
    try {
        reader.emplace(path);
    } catch (const AudioIOError& error) {
        // An empty file gets the same message as one without a length below. QFileInfo also
        // reports size 0 for a path that does not exist.
        if (QFileInfo(path).size() == 0)
            throw AudioIOError::decodeFailed(QStringLiteral("cannot build converter"));
        throw;
    }
    const int outputChannels = channels.value_or(reader->channels());
    // Written as a negation so that a NaN rate is refused too.
    if (outputChannels < 1 || reader->length() < 1 || !(sampleRate > 0))
        throw AudioIOError::decodeFailed(QStringLiteral("cannot build converter"));
    AudioConverter converter(reader->sampleRate(), reader->channels(), sampleRate, outputChannels);
    ChannelSamples output(static_cast<std::size_t>(outputChannels));
    ChannelSamples piece;
    while (true) {
        // read() appends, so the previous piece has to go first; clearing keeps the storage for
        // reuse.
        for (Samples& channel : piece)
            channel.clear();
        const std::int64_t frames = reader->read(65536, piece);
        if (frames == 0)
            break;
        converter.convert(piece, frames, output);
    }
    // Without this the last frames, still inside the resampler's filter, would be missing from the
    // end.
    converter.flush(output);
    return output;
}

ChannelSamples decodeBytes(const QByteArray& bytes, double sampleRate, std::optional<int> channels)
{
    const QString path = zindle::createPrivateTemporaryFile(
        QStringLiteral("kvt-audio-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'-');
    // Set up before anything can throw, so the temporary file goes whether writing, decoding or
    // neither fails.
    const auto remove = qScopeGuard([&] { QFile::remove(path); });
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw zindle::FileFailure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.close();
    return decodeFile(path, sampleRate, channels);
}

Samples firstChannel(ChannelSamples channels)
{
    return channels.empty() ? Samples{} : std::move(channels.front());
}

[[noreturn]] void failWriting(const QString& path)
{
    throw zindle::FileFailure(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(std::strerror(errno))));
}

void writeAll(int descriptor, const QByteArray& bytes, const QString& path)
{
    for (qsizetype done = 0; done < bytes.size();) {
        // write() may accept only part of the bytes, so the loop continues from where it stopped;
        // an interrupted call is simply repeated.
        const ssize_t written = ::write(descriptor, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failWriting(path);
        done += written;
    }
}

} // namespace

Samples decode(const QString& path, double sampleRate)
{
    return firstChannel(decodeFile(path, sampleRate, 1));
}

Samples decode(const QByteArray& bytes, double sampleRate)
{
    return firstChannel(decodeBytes(bytes, sampleRate, 1));
}

ChannelSamples decodeChannels(const QString& path, double sampleRate)
{
    return decodeFile(path, sampleRate, std::nullopt);
}

ChannelSamples decodeChannels(const QByteArray& bytes, double sampleRate)
{
    return decodeBytes(bytes, sampleRate, std::nullopt);
}

QByteArray encodeWAV(const Samples& interleaved, int sampleRate, int channels)
{
    return WAV::encode(interleaved, sampleRate, channels);
}

void writeWAV(const Samples& interleaved, int sampleRate, int channels, const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        throw AudioIOError::decodeFailed(QStringLiteral("cannot create ") + path);
    bool closed = false;
    const auto closeOnFailure = qScopeGuard([&] {
        if (!closed)
            ::close(descriptor);
    });
    // The header goes out first and is not revisited, so it is built from the total sample count,
    // all channels together.
    writeAll(descriptor, WAV::header(std::int64_t(interleaved.size()), sampleRate, channels), path);
    constexpr std::size_t block = 65536;
    QByteArray bytes;
    bytes.reserve(2 * block);
    // Blocks count samples, not frames, and may split a frame, which does no harm as the bytes
    // follow one another. A full block makes 131072 bytes.
    for (std::size_t done = 0; done < interleaved.size(); done += block) {
        bytes.clear();
        WAV::appendPCM16(interleaved.data() + done, std::min(block, interleaved.size() - done), bytes);
        writeAll(descriptor, bytes, path);
    }
    // A file that did not reach the disk whole must not be reported as written.
    closed = true;
    if (::fsync(descriptor) != 0) {
        // close() may overwrite errno, and the message has to describe the failed fsync.
        const int error = errno;
        ::close(descriptor);
        errno = error;
        failWriting(path);
    }
    if (::close(descriptor) != 0)
        failWriting(path);
}

void write(const Samples& interleaved, int sampleRate, int channels, const QString& path, AudioFileFormat defaultFormat)
{
    // A known extension wins over defaultFormat: a path ending in "wav" gives a WAV file even if
    // the default is AAC.
    const AudioFileFormat format = AudioFileFormat::inferred(QFileInfo(path).suffix()).value_or(defaultFormat);
    if (format.kind() == AudioFileFormat::Kind::wav)
        return writeWAV(interleaved, sampleRate, channels, path);
    AudioFileWriter writer(path, format, sampleRate, channels);
    // Samples that do not fill a frame are left out: 7 samples in 2 channels make 3 frames.
    const std::int64_t frames = std::int64_t(interleaved.size()) / std::max(channels, 1);
    constexpr std::int64_t block = 65536;
    std::int64_t first = 0;
    try {
        for (; first < frames; first += block)
            writer.write(interleaved.data() + first * channels, std::min(block, frames - first));
        // Makes an error from finish() name the total. With 150000 frames, a failure in the second
        // block reports frame 65536 and one in finish() reports 150000.
        first = frames;
        writer.finish();
    } catch (const AudioIOError& error) {
        throw AudioIOError::unsupported(QStringLiteral("write failed at frame %1: %2").arg(first).arg(error.detail()));
    }
}

} // namespace kvt::AudioIO
