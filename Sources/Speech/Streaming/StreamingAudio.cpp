/*
 * Converts float samples to the bytes of 16-bit PCM, low byte first whatever the machine's own
 * order.
 */
#include "Speech/Streaming/StreamingAudio.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace zindle {
namespace {

qint16 pcmSample(float sample)
{
    if (!std::isfinite(sample))
        return 0;
    // 0.5 scales to 16383.5 and rounds to 16384; -3 is raised to -1 and gives -32767.
    const float scaled = sample < 1.0f ? std::max(sample, -1.0f) * 32767.0f : 32767.0f;
    return qint16(std::clamp(std::round(scaled), -32768.0f, 32767.0f));
}

} // namespace

QByteArray pcm16(std::span<const float> samples)
{
    QByteArray bytes(qsizetype(samples.size() * 2), Qt::Uninitialized);
    char* out = bytes.data();
    for (const float sample : samples) {
        // Unsigned, so that -2 splits cleanly into FE and FF.
        const auto value = quint16(pcmSample(sample));
        *out++ = char(value & 0xff);
        *out++ = char(value >> 8);
    }
    return bytes;
}

} // namespace zindle
