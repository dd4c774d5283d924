/*
 * Packs values into a big-endian byte buffer and unpacks them again, for passing data across a C
 * interface. The writer collects fields in order, and ffiEmit copies them into a malloc'd block
 * behind a four-byte length. The reader owns a copy of its input and takes fields from the front
 * through one bounds-checked step; a field that does not fit reads as zero or empty instead of
 * throwing. Fields carry no type marks, so they must be read in the order they were written.
 */
#include "FFIBuffer/FFIReader.h"
#include "FFIBuffer/FFIWriter.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace kvt {
namespace {

void appendBigEndian(QByteArray& bytes, std::uint64_t value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

std::uint64_t readBigEndian(QByteArrayView bytes)
{
    std::uint64_t value = 0;
    for (const char byte : bytes)
        value = (value << 8) | std::uint8_t(byte);
    return value;
}

} // namespace

void FFIWriter::u32(std::int64_t value)
{
    // Only the low 32 bits are kept, so -1 is written as FF FF FF FF.
    appendBigEndian(bytes_, std::uint64_t(value) & 0xFFFFFFFFu, 4);
}

void FFIWriter::u64(std::uint64_t value)
{
    appendBigEndian(bytes_, value, 8);
}

void FFIWriter::f32(float value)
{
    appendBigEndian(bytes_, std::bit_cast<std::uint32_t>(value), 4);
}

void FFIWriter::f64(double value)
{
    appendBigEndian(bytes_, std::bit_cast<std::uint64_t>(value), 8);
}

void FFIWriter::f32Array(std::span<const float> values)
{
    u32(std::int64_t(values.size()));
    for (const float value : values)
        f32(value);
}

void FFIWriter::string(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The prefix counts UTF-8 bytes, not characters: "é" is written as 00 00 00 02 C3 A9.
    u32(utf8.size());
    bytes_.append(utf8);
}

void FFIWriter::raw(QByteArrayView data)
{
    bytes_.append(data);
}

std::uint8_t* FFIWriter::emit() const
{
    return ffiEmit(bytes_);
}

// The caller owns the result and releases it with ffiFree; null means the allocation failed. The
// prefix counts the payload alone, so 5 bytes fill a 9-byte block that starts 00 00 00 05.
std::uint8_t* ffiEmit(QByteArrayView payload)
{
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(size_t(payload.size()) + 4));
    if (!buffer)
        return nullptr;
    const auto length = std::uint32_t(payload.size());
    for (int i = 0; i < 4; ++i)
        buffer[i] = std::uint8_t(length >> (24 - 8 * i));
    // An empty payload may have no data pointer to give memcpy.
    if (!payload.isEmpty())
        std::memcpy(buffer + 4, payload.data(), size_t(payload.size()));
    return buffer;
}

char* ffiCString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    auto* buffer = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
    if (!buffer)
        return nullptr;
    std::memcpy(buffer, utf8.constData(), size_t(utf8.size()));
    buffer[utf8.size()] = '\0';
    return buffer;
}

// Blocks from ffiEmit and ffiCString come from malloc, so they must be freed here and not with
// delete; null is accepted.
void ffiFree(void* buffer)
{
    std::free(buffer);
}

FFIReader::FFIReader(const void* data, std::int32_t length)
{
    // The bytes are copied, so the caller may release its buffer afterwards. Null data or a length
    // of 0 or less leaves the reader empty.
    if (data && length > 0)
        bytes_ = QByteArray(static_cast<const char*>(data), length);
}

FFIReader FFIReader::lengthPrefixed(QByteArrayView buffer)
{
    if (buffer.size() < 4)
        return FFIReader(QByteArray());
    const auto length = qsizetype(readBigEndian(buffer.first(4)));
    const QByteArrayView rest = buffer.sliced(4);
    // A prefix of 10 with only 6 bytes behind it yields those 6, and bytes beyond the stated
    // length are ignored.
    return FFIReader(rest.first(std::min(length, rest.size())).toByteArray());
}

std::optional<QByteArrayView> FFIReader::take(qsizetype count)
{
    if (count > remaining()) {
        // Giving up the rest keeps later fields from being decoded out of the middle of this one.
        toEnd();
        return std::nullopt;
    }
    // The result is a view into bytes_, valid only while the reader lives; blob copies it for that
    // reason.
    const QByteArrayView taken = QByteArrayView(bytes_).sliced(offset_, count);
    offset_ += count;
    return taken;
}

std::int64_t FFIReader::u32()
{
    const auto bytes = take(4);
    // A missing field and a stored 0 look the same to the caller.
    return bytes ? std::int64_t(readBigEndian(*bytes)) : 0;
}

std::uint64_t FFIReader::u64()
{
    const auto bytes = take(8);
    return bytes ? readBigEndian(*bytes) : 0;
}

float FFIReader::f32()
{
    return std::bit_cast<float>(std::uint32_t(u32()));
}

double FFIReader::f64()
{
    return std::bit_cast<double>(u64());
}

std::vector<float> FFIReader::f32Array()
{
    const std::int64_t count = u32();
    // Checked before anything is allocated, so a hostile count costs nothing.
    if (count == 0 || 4 * count > remaining())
        return {};
    std::vector<float> values;
    values.reserve(size_t(count));
    for (std::int64_t i = 0; i < count; ++i)
        values.push_back(f32());
    return values;
}

QByteArray FFIReader::blob()
{
    const std::int64_t length = u32();
    if (length == 0)
        return {};
    const auto bytes = take(qsizetype(length));
    return bytes ? bytes->toByteArray() : QByteArray();
}

QString FFIReader::string()
{
    return QString::fromUtf8(blob());
}

QStringList FFIReader::strings()
{
    const std::int64_t count = u32();
    // Each string needs at least its four-byte length, so a count of 1000 with 100 bytes left is
    // refused before reserving. Once accepted, the list has `count` entries, and those that do not
    // fit are empty.
    if (count == 0 || 4 * count > remaining())
        return {};
    QStringList texts;
    texts.reserve(qsizetype(count));
    for (std::int64_t i = 0; i < count; ++i)
        texts.append(string());
    return texts;
}

} // namespace kvt
