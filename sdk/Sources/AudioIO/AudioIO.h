#pragma once
// AudioIO: whole audio files and their bytes decoded to 32-bit float samples at a chosen rate, and samples written
// to a file whose format follows its extension: WAV through the module's own writer, AIFF, CAF and AAC through
// FFmpeg's. Decoding holds the whole file in memory; StreamingReader and StreamingWriter do not. Any thread: every
// call owns its file and buffers, and blocks.

#include "AudioIO/AudioFileFormat.h"
#include "AudioIO/Resample.h"

#include <QByteArray>
#include <QString>

namespace kvt::AudioIO {

// Mono samples at `sampleRate`; the channels are averaged. Throw AudioIOError; bytes go through a private temporary
// file, removed again whatever happens, whose creation fails with zindle::FileFailure.
Samples decode(const QString& path, double sampleRate);
Samples decode(const QByteArray& bytes, double sampleRate);
// One list for each of the file's channels, at `sampleRate`.
ChannelSamples decodeChannels(const QString& path, double sampleRate);
ChannelSamples decodeChannels(const QByteArray& bytes, double sampleRate);

// A 16-bit WAV file of interleaved samples, in memory.
QByteArray encodeWAV(const Samples& interleaved, int sampleRate, int channels);
// The same, written to `path`. Throws AudioIOError::decodeFailed "cannot create PATH", or zindle::FileFailure when
// writing, flushing or closing fails.
void writeWAV(const Samples& interleaved, int sampleRate, int channels, const QString& path);
// The format that the extension names, else `defaultFormat`. Throws AudioIOError::unsupported, or as writeWAV.
void write(
    const Samples& interleaved, int sampleRate, int channels, const QString& path, AudioFileFormat defaultFormat);

} // namespace kvt::AudioIO
