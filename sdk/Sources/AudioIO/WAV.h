#pragma once
// WAV: the module's own RIFF/WAVE codec. It writes 16-bit integer PCM with a 44-byte header and reads 8, 16, 24 and
// 32-bit integer PCM and 32 and 64-bit float PCM, the extensible format included. Any thread.

#include "AudioIO/Resample.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

namespace kvt {

class WAVError : public std::exception
{
public:
    enum class Kind { unsupported, notRIFF, truncated };

    WAVError(Kind kind, QString detail = {}) : kind_(kind), detail_(std::move(detail)), what_(detail_.toUtf8()) {}

    Kind kind() const noexcept { return kind_; }
    const QString& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return what_.isEmpty() ? "not a readable WAV file" : what_.data(); }

private:
    Kind kind_;
    QString detail_;
    QByteArray what_;
};

namespace WAV {

// The header and the samples as signed 16-bit little-endian integers.
QByteArray encode(const Samples& interleaved, int sampleRate, int channels);
// The 44 bytes for `sampleCount` samples over all channels; each field keeps the low-order bytes of its value.
QByteArray header(std::int64_t sampleCount, int sampleRate, int channels);
// Clamped to −1…1, times 32767, halves away from zero; NaN and values of 1 or more give 32767.
std::int16_t pcm16(float sample);
void appendPCM16(const float* samples, std::size_t count, QByteArray& bytes);

// Throws WAVError.
PCM decode(QByteArrayView bytes);

} // namespace WAV

} // namespace kvt
