/*
 * Writes the header fields in file order and then each sample, all through one little-endian
 * append. The size check comes first because the header arithmetic is 32-bit.
 */
#include "Core/WaveEncoder.h"

#include <QtEndian>

#include <cmath>

namespace zindle::WaveEncoder {
namespace {

// At this limit the RIFF size is 36 + 2 × 2,147,483,629 = 4,294,967,294, which still fits 32 bits;
// the rate limit does the same for the doubled rate.
constexpr quint64 largestSampleCount = 2'147'483'629;
constexpr quint32 largestSampleRate = 2'147'483'647;

template <class Integer>
void append(QByteArray& image, Integer value)
{
    char bytes[sizeof(Integer)];
    qToLittleEndian(value, bytes);
    image.append(bytes, sizeof(Integer));
}

qint16 pcm(float sample)
{
    if (!std::isfinite(sample))
        return 0;
    // Single precision throughout, as the samples are.
    const float scaled = sample >= 1.0f ? 32767.0f : std::max(sample, -1.0f) * 32767.0f;
    // 0.5 scales to 16383.5 and becomes 16383, and -0.5 becomes -16383.
    return qint16(std::trunc(scaled));
}

} // namespace

QByteArray encode(std::span<const float> samples, quint32 sampleRate)
{
    if (samples.size() > largestSampleCount || sampleRate > largestSampleRate)
        return {};
    const auto dataBytes = quint32(samples.size() * 2);
    QByteArray image;
    image.reserve(qsizetype(44 + quint64(dataBytes)));
    image.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    append<quint32>(image, 36 + dataBytes);
    image.append("WAVEfmt ", 8);
    append<quint32>(image, 16);
    append<quint16>(image, 1);
    append<quint16>(image, 1);
    append<quint32>(image, sampleRate);
    append<quint32>(image, sampleRate * 2);
    append<quint16>(image, 2);
    append<quint16>(image, 16);
    image.append("data", 4);
    append<quint32>(image, dataBytes);
    for (const float sample : samples)
        append<qint16>(image, pcm(sample));
    return image;
}

} // namespace zindle::WaveEncoder
