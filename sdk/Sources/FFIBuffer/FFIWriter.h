#pragma once
// The byte format in which values cross the SDK's foreign-function boundary, and the buffers handed to the foreign
// side. Every number is big-endian; lengths and counts are unsigned 32-bit. Buffers come from the C allocator and
// are released with ffiFree. Writers are plain values owned by one thread at a time.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace kvt {

class FFIWriter
{
public:
    // The low 32 bits, so -1 writes FF FF FF FF.
    void u32(std::int64_t value);
    void u64(std::uint64_t value);
    void f32(float value);
    void f64(double value);
    void f32Array(std::span<const float> values);
    void string(const QString& text);
    void raw(QByteArrayView data);

    // A new buffer holding the payload's length as a u32 and then the payload, or null when memory runs out. The
    // payload must stay below 4 GiB. The writer is unchanged.
    std::uint8_t* emit() const;

    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// What emit() does for a writer holding `payload`.
std::uint8_t* ffiEmit(QByteArrayView payload);
// The text's UTF-8 bytes and one zero byte, or null when memory runs out. A zero inside the text is kept.
char* ffiCString(const QString& text);
// Releases a buffer of ffiEmit, FFIWriter::emit or ffiCString; null is ignored.
void ffiFree(void* buffer);

} // namespace kvt
