/*
 * Checks the reading of safetensors weights, first from bytes in memory and then from a mapped
 * file. The helpers build a file's bytes from a header and data, and SafetensorsIndex parses them
 * and hands out tensors that point into those bytes. Damaged input has to end in a WeightsError,
 * whether the fault lies in the header, the length before it or the file itself.
 */
#include "Networks/Graph/Safetensors.h"

#include "Support/Files/Files.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>

using namespace zindle;

namespace {

// A file of the format: the header's length, the header, then `data`.
QByteArray fileWith(const QByteArray& header, const QByteArray& data)
{
    // The format stores the length as 8 little-endian bytes, and copying the integer as it lies in
    // memory gives that order on a little-endian machine.
    QByteArray file(8, '\0');
    const std::uint64_t length = std::uint64_t(header.size());
    std::memcpy(file.data(), &length, 8);
    return file + header + data;
}

// Only a view: the array has to outlive the span and any index built on it.
std::span<const std::byte> bytesOf(const QByteArray& file)
{
    return {reinterpret_cast<const std::byte*>(file.constData()), std::size_t(file.size())};
}

QByteArray floatBytes(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (float value : values)
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

} // namespace

TEST(Safetensors, ReadsTensorsAndMetadataInPlace)
{
    // Offsets count from the start of the data, not of the file. The header lists b before a,
    // though a's bytes come first, and the empty tensor starts and ends at 20.
    const QByteArray header = R"({"__metadata__":{"format":"pt"},"b":{"dtype":"F16","shape":[2],"data_offsets":[16,20]},
        "a":{"dtype":"F32","shape":[2,2],"data_offsets":[0,16]},"empty":{"dtype":"I64","shape":[0,3],"data_offsets":[20,20]}})";
    QByteArray data = floatBytes({1, -2, 3.5f, 0});
    // The length is given because the first byte is zero, where a plain C string would end.
    data.append("\x00\x3c\x00\xc0", 4); // 1.0 and -2.0 as half floats
    const QByteArray file = fileWith(header, data);
    const SafetensorsIndex index(bytesOf(file));

    EXPECT_EQ(index.names(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("empty")}));
    EXPECT_EQ(index.metadata().value(QStringLiteral("format")), QStringLiteral("pt"));
    const WeightTensor& a = index.at(QStringLiteral("a"));
    EXPECT_EQ(a.shape, (std::vector<std::int64_t>{2, 2}));
    // The same address, past the length and the header, shows that the tensor was not copied.
    EXPECT_EQ(a.data.data(), bytesOf(file).data() + 8 + header.size());
    EXPECT_EQ(floatValues(a), (std::vector<float>{1, -2, 3.5f, 0}));
    EXPECT_EQ(floatValues(index.at(QStringLiteral("b"))), (std::vector<float>{1, -2}));
    EXPECT_EQ(index.at(QStringLiteral("empty")).count(), 0);
    EXPECT_THROW(index.at(QStringLiteral("c")), WeightsError);
    // The tensor has no elements, but its integer type is refused all the same.
    EXPECT_THROW(floatValues(index.at(QStringLiteral("empty"))), WeightsError);
}

TEST(Safetensors, RefusesEveryDamagedHeader)
{
    const QByteArray sixteen(16, '\0');
    // Each header is meant to break one rule, so its other numbers agree where they can: 1.5
    // floats would take exactly the 6 bytes given. In the overflow case, 4611686018427387904 is
    // 2^62, and times 4 it wraps to 0 in 64 bits, which would match the empty range [0,0] if the
    // product went unchecked.
    const struct
    {
        const char* header;
        const char* why;
    } cases[] = {
        {R"([1,2])", "not an object"},
        {R"({"a":{"dtype":"F32","shape":[4],"data_offsets":[0,16]})", "malformed JSON"},
        {R"({"a":{"dtype":"F8","shape":[4],"data_offsets":[0,4]}})", "unknown type"},
        {R"({"a":{"dtype":"F32","shape":[3],"data_offsets":[0,16]}})", "size does not match the shape"},
        {R"({"a":{"dtype":"F32","shape":[8],"data_offsets":[0,32]}})", "beyond the data"},
        {R"({"a":{"dtype":"F32","shape":[1],"data_offsets":[8,4]}})", "offsets reversed"},
        {R"({"a":{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}})", "negative dimension"},
        {R"({"a":{"dtype":"F32","shape":[1.5],"data_offsets":[0,6]}})", "fractional dimension"},
        {R"({"a":{"dtype":"F32","shape":[4611686018427387904,4],"data_offsets":[0,0]}})", "product overflows"},
        {R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},"b":{"dtype":"F32","shape":[2],"data_offsets":[4,12]}})",
            "overlapping tensors"},
        {R"({"a":{"dtype":"F32","shape":[1]}})", "offsets missing"},
        {R"({"a":"F32"})", "entry not an object"},
        {R"({"__metadata__":{"n":1}})", "metadata not text"},
    };
    for (const auto& c : cases) {
        const QByteArray file = fileWith(c.header, sixteen);
        EXPECT_THROW(SafetensorsIndex{bytesOf(file)}, WeightsError) << c.why;
    }

    // The header itself is valid. Only the length is overwritten, claiming 1000 bytes in a file of
    // 8 + 2 + 16 = 26.
    QByteArray lying = fileWith("{}", sixteen);
    const std::uint64_t tooLong = 1000;
    std::memcpy(lying.data(), &tooLong, 8);
    EXPECT_THROW(SafetensorsIndex{bytesOf(lying)}, WeightsError) << "header longer than the file";
    EXPECT_THROW(SafetensorsIndex{bytesOf(QByteArray(5, '\0'))}, WeightsError) << "shorter than the length";
}

TEST(Safetensors, MapsAFileAndRefusesOneThatIsNot)
{
    TemporaryFolder folder(QStringLiteral("safetensors-"));
    const QString path = folder.filePath(QStringLiteral("model.safetensors"));
    writeFileAtomically(
        path, fileWith(R"({"w":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})", floatBytes({4, 5})));
    const SafetensorsFile weights(path);
    EXPECT_EQ(floatValues(weights.at(QStringLiteral("w"))), (std::vector<float>{4, 5}));

    EXPECT_THROW(SafetensorsFile(folder.filePath(QStringLiteral("absent"))), WeightsError);
    // A folder exists at its path but has no bytes to map.
    EXPECT_THROW(SafetensorsFile(folder.path()), WeightsError);
    const QString empty = folder.filePath(QStringLiteral("empty.safetensors"));
    // An empty file exists and opens, yet lacks even the 8 bytes of the length.
    writeFileAtomically(empty, {});
    EXPECT_THROW(SafetensorsFile{empty}, WeightsError);
}
