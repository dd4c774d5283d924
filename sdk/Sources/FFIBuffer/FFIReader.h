#pragma once
// Reads the SDK's foreign-function byte format (see FFIWriter.h). The reader is lenient: whatever the bytes, a read
// never fails and never reads past the end; a read that does not fit gives zero or an empty value and leaves the
// reader at the end, and invalid UTF-8 is repaired. Plain value, one thread at a time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kvt {

class FFIReader
{
public:
    explicit FFIReader(QByteArray bytes) : bytes_(std::move(bytes)) {}
    // Copies `length` bytes; a null pointer or a length below 1 gives an empty reader.
    FFIReader(const void* data, std::int32_t length);
    // The payload of an emitted buffer: a u32 length, then at most that many bytes.
    static FFIReader lengthPrefixed(QByteArrayView buffer);

    bool isEmpty() const { return bytes_.isEmpty(); }
    bool isAtEnd() const { return offset_ >= bytes_.size(); }
    qsizetype remaining() const { return bytes_.size() - offset_; }

    std::int64_t u32();
    std::uint64_t u64();
    float f32();
    double f64();
    std::vector<float> f32Array();
    QString string();
    QByteArray blob();
    QStringList strings();

private:
    std::optional<QByteArrayView> take(qsizetype count);
    void toEnd() { offset_ = bytes_.size(); }

    QByteArray bytes_;
    qsizetype offset_ = 0;
};

} // namespace kvt
