/*
 * Builds and parses WAV bytes in memory. Encoding puts a fixed header in front of samples
 * converted to 16-bit integers. Decoding walks the chunk list, remembers the format fields and
 * where the sample data lies, and converts the samples only after the walk, so the two chunks may
 * come in either order. The byte helpers do no bounds checks of their own; their callers compare
 * against the buffer length first.
 */
#include "AudioIO/WAV.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace kvt::WAV {

namespace {

// Writes the lowest byte first and drops anything above `width` bytes: 0x1234 in two bytes becomes
// 34 12.
void appendLittleEndian(QByteArray& bytes, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// Takes at most four bytes. The cast through uint8_t stops a byte of 0x80 or more from being
// sign-extended over the higher bits.
std::uint32_t readLittleEndian(QByteArrayView bytes, std::size_t offset, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= std::uint32_t(std::uint8_t(bytes[qsizetype(offset) + i])) << (8 * i);
    return value;
}

// At least four bytes must remain at `offset`.
bool hasTag(QByteArrayView bytes, std::size_t offset, const char* tag)
{
    return std::memcmp(bytes.data() + offset, tag, 4) == 0;
}

Samples decodeSamples(QByteArrayView bytes, std::size_t offset, std::size_t size, int format, int bits)
{
    // Fewer than 8 bits would make the width 0 and the division below invalid.
    if (bits < 8)
        throw WAVError(WAVError::Kind::unsupported, QStringLiteral("0 bits/sample"));
    const std::size_t width = std::size_t(bits / 8);
    // A partial sample at the end is dropped.
    const std::size_t count = size / width;
    Samples samples(count, 0.0f);
    const auto at = [&](std::size_t i) { return offset + i * width; };
    if (format == 1) {
        switch (bits) {
        // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -1 and 255 becomes
        // 0.9921875.
        case 8:
            for (std::size_t i = 0; i < count; ++i)
                samples[i] = float(int(std::uint8_t(bytes[qsizetype(at(i))])) - 128) / 128.0f;
            return samples;
        case 16:
            for (std::size_t i = 0; i < count; ++i)
                samples[i] = float(std::int16_t(readLittleEndian(bytes, at(i), 2))) / 32768.0f;
            return samples;
        case 24:
            for (std::size_t i = 0; i < count; ++i) {
                // Moving the 24 bits to the top and shifting back down copies the sign bit:
                // 0xFFFFFF becomes 0xFFFFFF00 and then -1.
                std::int32_t value = std::int32_t(readLittleEndian(bytes, at(i), 3) << 8) >> 8;
                samples[i] = float(value) / 8388608.0f;
            }
            return samples;
        case 32:
            for (std::size_t i = 0; i < count; ++i)
                samples[i] = float(double(std::int32_t(readLittleEndian(bytes, at(i), 4))) / 2147483648.0);
            return samples;
        default:
            throw WAVError(WAVError::Kind::unsupported, QStringLiteral("PCM %1-bit").arg(bits));
        }
    }
    if (format == 3) {
        if (bits == 32) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t raw = readLittleEndian(bytes, at(i), 4);
                // Copies the bit pattern, so values beyond ±1 and NaN pass through unchanged.
                std::memcpy(&samples[i], &raw, 4);
            }
            return samples;
        }
        if (bits == 64) {
            for (std::size_t i = 0; i < count; ++i) {
                // The helper yields only 32 bits, so the low half is read first and the high half
                // is shifted above it.
                const std::uint64_t raw =
                    readLittleEndian(bytes, at(i), 4) | (std::uint64_t(readLittleEndian(bytes, at(i) + 4, 4)) << 32);
                double value;
                std::memcpy(&value, &raw, 8);
                samples[i] = float(value);
            }
            return samples;
        }
        throw WAVError(WAVError::Kind::unsupported, QStringLiteral("float %1-bit").arg(bits));
    }
    throw WAVError(WAVError::Kind::unsupported, QStringLiteral("format tag %1").arg(format));
}

} // namespace

std::int16_t pcm16(float sample)
{
    // Writing the test as a negation sends NaN here too; converting NaN to an integer would be
    // undefined.
    if (!(sample < 1.0f)) // NaN included
        return 32767;
    // The scale is symmetric, so -1 gives -32767 and -32768 is never produced; 0.5 gives 16383.5,
    // rounded to 16384.
    const float clamped = sample < -1.0f ? -1.0f : sample;
    return std::int16_t(std::round(clamped * 32767.0f));
}

void appendPCM16(const float* samples, std::size_t count, QByteArray& bytes)
{
    for (std::size_t i = 0; i < count; ++i) {
        // The unsigned form makes the shift below yield the plain high byte: -2 is 0xFFFE and is
        // stored as FE FF.
        const auto value = std::uint16_t(pcm16(samples[i]));
        bytes.append(char(value & 0xFF));
        bytes.append(char(value >> 8));
    }
}

QByteArray header(std::int64_t sampleCount, int sampleRate, int channels)
{
    const auto count = std::uint64_t(sampleCount);
    const auto rate = std::uint64_t(std::uint32_t(sampleRate));
    const auto width = std::uint64_t(std::uint16_t(channels));
    QByteArray bytes;
    bytes.reserve(44);
    bytes.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44. For 480 samples it is
    // 996, with 960 in the data field. The count already covers all channels, so it is not
    // multiplied by the width.
    appendLittleEndian(bytes, 36 + 2 * count, 4);
    bytes.append("WAVEfmt ", 8);
    appendLittleEndian(bytes, 16, 4);
    appendLittleEndian(bytes, 1, 2);
    appendLittleEndian(bytes, width, 2);
    appendLittleEndian(bytes, rate, 4);
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4.
    appendLittleEndian(bytes, rate * width * 2, 4);
    appendLittleEndian(bytes, width * 2, 2);
    appendLittleEndian(bytes, 16, 2);
    bytes.append("data", 4);
    appendLittleEndian(bytes, 2 * count, 4);
    return bytes;
}

QByteArray encode(const Samples& interleaved, int sampleRate, int channels)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(44 + 2 * interleaved.size()));
    bytes.append(header(std::int64_t(interleaved.size()), sampleRate, channels));
    appendPCM16(interleaved.data(), interleaved.size(), bytes);
    return bytes;
}

PCM decode(QByteArrayView bytes)
{
    const auto length = std::size_t(bytes.size());
    // The length test comes first because hasTag reads up to byte 12.
    if (length < 12 || !hasTag(bytes, 0, "RIFF") || !hasTag(bytes, 8, "WAVE"))
        throw WAVError(WAVError::Kind::notRIFF);
    int format = 1;
    int bits = 16;
    int channels = 1;
    // Without a "fmt " chunk the rate stays 0, which the rate check after the walk refuses.
    std::uint32_t sampleRate = 0;
    std::optional<std::pair<std::size_t, std::size_t>> data;
    if (length < 20)
        throw WAVError(WAVError::Kind::truncated);
    std::size_t offset = 12;
    while (offset + 8 <= length) {
        const std::uint32_t size = readLittleEndian(bytes, offset + 4, 4);
        const std::size_t body = offset + 8;
        if (hasTag(bytes, offset, "data")) {
            // A declared size beyond the end of the buffer is cut to what is present. If there are
            // several data chunks, the last one counts.
            data = {body, std::min<std::size_t>(size, length - body)};
        } else if (hasTag(bytes, offset, "fmt ")) {
            if (length - body < 16)
                throw WAVError(WAVError::Kind::truncated);
            format = int(readLittleEndian(bytes, body, 2));
            // A stored channel count of 0 is read as mono.
            channels = std::max(1, int(readLittleEndian(bytes, body + 2, 2)));
            sampleRate = readLittleEndian(bytes, body + 4, 4);
            bits = int(readLittleEndian(bytes, body + 14, 2));
            // In the extensible format the real tag is the first two bytes of the subformat, 24
            // bytes into the chunk.
            if (format == 0xFFFE && length - body >= 26)
                format = int(readLittleEndian(bytes, body + 24, 2));
        }
        // Chunks are padded to an even length, so one of size 5 advances by 6. An oversized chunk
        // carries the offset past the end and stops the walk.
        offset = body + std::size_t(size) + (size & 1);
    }
    if (!data)
        throw WAVError(WAVError::Kind::truncated);
    if (!Resample::isSupportedRate(sampleRate))
        throw WAVError(WAVError::Kind::unsupported, QStringLiteral("sample rate %1").arg(sampleRate));
    return {decodeSamples(bytes, data->first, data->second, format, bits), double(sampleRate), channels};
}

} // namespace kvt::WAV
