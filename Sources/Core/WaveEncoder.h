#pragma once
// Mono float samples as a complete WAV image in memory: the 44-byte RIFF header and signed 16-bit little-endian
// PCM, for uploads, the cue player and the comparison lab. Full scale is ±32767 and a sample is truncated toward
// zero, never rounded. Pure; any thread.

#include <QByteArray>

#include <span>

namespace zindle::WaveEncoder {

// At most 2,147,483,629 samples and a rate below 2^31, so that the header's sizes fit; larger input is refused
// with an empty image.
QByteArray encode(std::span<const float> samples, quint32 sampleRate);

} // namespace zindle::WaveEncoder
