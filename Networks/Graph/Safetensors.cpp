/*
 * Reads the safetensors layout: an 8-byte length, a JSON header of that many bytes, then the
 * tensors' data. SafetensorsFile maps the file and hands the bytes to SafetensorsIndex, which
 * checks the header and keeps a view into those bytes for each tensor. The views own nothing, so a
 * WeightTensor, even a copied one, may be read only while the mapping exists. floatValues copies
 * the numbers out, and its result outlives the file. Damage found on the way is thrown as
 * WeightsError.
 */
#include "Networks/Graph/Safetensors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace zindle {

namespace {

// A header larger than this is no weights file: the largest published ones need a few megabytes.
constexpr std::uint64_t maximumHeaderBytes = 100'000'000;
// Integers in JSON are read through doubles; beyond this they are no longer exact.
constexpr double largestExactInteger = 9007199254740992.0;

const std::map<QString, WeightType>& typeNames()
{
    static const std::map<QString, WeightType> names{{QStringLiteral("F64"), WeightType::f64},
        {QStringLiteral("F32"), WeightType::f32}, {QStringLiteral("F16"), WeightType::f16},
        {QStringLiteral("BF16"), WeightType::bf16}, {QStringLiteral("I64"), WeightType::i64},
        {QStringLiteral("I32"), WeightType::i32}, {QStringLiteral("I16"), WeightType::i16},
        {QStringLiteral("I8"), WeightType::i8}, {QStringLiteral("U8"), WeightType::u8},
        {QStringLiteral("BOOL"), WeightType::boolean}};
    return names;
}

// The reason completes a sentence, so callers pass it in lower case and without a full stop. As
// this does not return, the code after a failed check can rely on what was checked.
[[noreturn]] void refuse(const QString& why)
{
    throw WeightsError(QStringLiteral("The weights file is damaged: %1.").arg(why));
}

std::uint64_t exactCount(const QJsonValue& value, const QString& name)
{
    const double number = value.toDouble(-1);
    // The range is tested before the cast, because converting a double that does not fit the
    // integer is undefined. A fraction fails the last test: 2.5 is cut to 2, which differs.
    // Anything but a number has already become −1.
    if (!value.isDouble() || number < 0 || number > largestExactInteger || number != double(std::uint64_t(number)))
        refuse(QStringLiteral("tensor %1 has a size or offset that is no whole number").arg(name));
    return std::uint64_t(number);
}

// The size is computed twice, from type and shape and from the offsets, and both must agree: F32
// with shape [2, 3] needs 4 × 2 × 3 = 24 bytes, so offsets 0 and 24 pass.
WeightTensor readEntry(const QString& name, const QJsonValue& value, std::span<const std::byte> data)
{
    const QJsonObject entry = value.toObject();
    const QJsonValue type = entry.value(QLatin1String("dtype"));
    const QJsonValue shape = entry.value(QLatin1String("shape"));
    const QJsonValue offsets = entry.value(QLatin1String("data_offsets"));
    // Qt gives an empty or undefined value when the kind is wrong, so the entry can be read first
    // and judged here in one place.
    if (!value.isObject() || !type.isString() || !shape.isArray() || !offsets.isArray() ||
        offsets.toArray().size() != 2)
        refuse(QStringLiteral("tensor %1 is not described by a type, a shape and two offsets").arg(name));
    const auto found = typeNames().find(type.toString());
    if (found == typeNames().end())
        refuse(QStringLiteral("tensor %1 has the unknown type %2").arg(name, type.toString()));

    WeightTensor tensor{found->second, {}, {}};
    // Starting from the size of one element makes an empty shape a single value. A dimension of 0
    // brings the size to 0, and the two offsets must then be equal.
    std::uint64_t bytes = std::uint64_t(byteSize(tensor.type));
    for (const QJsonValue dimension : shape.toArray()) {
        const std::uint64_t length = exactCount(dimension, name);
        // A product that wrapped around could match a small byte range by chance and pass the
        // comparison below, leaving a shape far larger than its data.
        if (__builtin_mul_overflow(bytes, length, &bytes))
            refuse(QStringLiteral("tensor %1 is too large").arg(name));
        tensor.shape.push_back(std::int64_t(length));
    }
    const std::uint64_t begin = exactCount(offsets.toArray().at(0), name);
    const std::uint64_t end = exactCount(offsets.toArray().at(1), name);
    // The offsets count from the end of the header, not from the start of the file. The order is
    // tested here so that end − begin below cannot wrap.
    if (begin > end || end > data.size())
        refuse(QStringLiteral("tensor %1 lies outside the file").arg(name));
    if (end - begin != bytes)
        refuse(
            QStringLiteral("tensor %1 holds %2 bytes for a shape that needs %3").arg(name).arg(end - begin).arg(bytes));
    tensor.data = data.subspan(begin, end - begin);
    return tensor;
}

} // namespace

std::int64_t byteSize(WeightType type)
{
    switch (type) {
    case WeightType::f64:
    case WeightType::i64:
        return 8;
    case WeightType::f32:
    case WeightType::i32:
        return 4;
    case WeightType::f16:
    case WeightType::bf16:
    case WeightType::i16:
        return 2;
    case WeightType::i8:
    case WeightType::u8:
    case WeightType::boolean:
        return 1;
    }
    // The switch has no default, so a compiler can warn when a new type lacks its size. Reaching
    // this point is undefined behaviour.
    Q_UNREACHABLE();
}

std::int64_t WeightTensor::count() const
{
    // Counted from the bytes, not the shape. The division is exact for tensors from readEntry,
    // which matched the two.
    return std::int64_t(data.size()) / byteSize(type);
}

SafetensorsIndex::SafetensorsIndex(std::span<const std::byte> file)
{
    std::uint64_t headerBytes = 0;
    // This must come first: the copy below reads eight bytes, and the subtraction in the next
    // check would wrap for a shorter file.
    if (file.size() < sizeof headerBytes)
        refuse(QStringLiteral("it is shorter than its header"));
    std::memcpy(&headerBytes, file.data(), sizeof headerBytes);
    static_assert(std::endian::native == std::endian::little, "the length is stored little-endian");
    // The eight bytes are taken from the file size, not added to the stored length, which could
    // overflow. A file of 100 bytes can have a header of at most 92.
    if (headerBytes > maximumHeaderBytes || headerBytes > file.size() - sizeof headerBytes)
        refuse(QStringLiteral("its header is longer than the file"));

    const auto header = file.subspan(sizeof headerBytes, headerBytes);
    const auto data = file.subspan(sizeof headerBytes + headerBytes);
    QJsonParseError error;
    // fromRawData wraps the mapped bytes without copying them, so they have to stay in place while
    // the header is parsed.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(header.data()), qsizetype(header.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        refuse(QStringLiteral("its header is not a JSON object"));

    const QJsonObject entries = document.object();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        // This reserved key sits among the tensor names but describes no tensor, so it must not
        // reach readEntry.
        if (entry.key() == QLatin1String("__metadata__")) {
            if (!entry.value().isObject())
                refuse(QStringLiteral("its metadata is not an object"));
            const QJsonObject metadata = entry.value().toObject();
            for (auto item = metadata.begin(); item != metadata.end(); ++item) {
                if (!item.value().isString())
                    refuse(QStringLiteral("its metadata holds a value that is not text"));
                metadata_.insert(item.key(), item.value().toString());
            }
            continue;
        }
        tensors_.emplace(entry.key(), readEntry(entry.key(), entry.value(), data));
    }

    // Two tensors may not share bytes: one would be read as the other.
    std::vector<std::pair<const std::byte*, const std::byte*>> ranges;
    // Empty tensors are left out: they occupy no bytes, and one placed inside another's range
    // would be reported as an overlap.
    for (const auto& [name, tensor] : tensors_) {
        if (!tensor.data.empty())
            ranges.emplace_back(tensor.data.data(), tensor.data.data() + tensor.data.size());
    }
    // Once sorted by start, any overlap shows up between neighbours, so one pass is enough. Bytes
    // 0 to 24 and 24 to 32 pass, as the end is exclusive; 0 to 24 and 20 to 32 do not. Gaps are
    // allowed.
    std::ranges::sort(ranges);
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second)
            refuse(QStringLiteral("two of its tensors overlap"));
    }
}

// The pointer leads into this index's own map and is valid as long as the index; null means that
// there is no such tensor.
const WeightTensor* SafetensorsIndex::find(const QString& name) const
{
    const auto found = tensors_.find(name);
    return found == tensors_.end() ? nullptr : &found->second;
}

const WeightTensor& SafetensorsIndex::at(const QString& name) const
{
    if (const WeightTensor* tensor = find(name))
        return *tensor;
    throw WeightsError(QStringLiteral("The weights have no tensor %1.").arg(name));
}

std::vector<QString> SafetensorsIndex::names() const
{
    std::vector<QString> names;
    // The map is ordered by key, so the names come out sorted, not in the order of the file.
    for (const auto& [name, tensor] : tensors_)
        names.push_back(name);
    return names;
}

SafetensorsFile::SafetensorsFile(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw WeightsError(QStringLiteral("The weights file %1 cannot be opened.").arg(path));
    struct stat status{};
    // Directories and pipes can be opened for reading as well, but have no fixed contents to map,
    // so they are refused.
    const bool sized = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    size_ = sized ? std::size_t(status.st_size) : 0;
    // mmap rejects a length of zero. An empty file skips it and is refused by the index as shorter
    // than its header.
    if (size_ > 0) {
        mapping_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, descriptor, 0);
        // MAP_FAILED is not null; turning it into null lets the later checks and the destructor
        // test for one value.
        if (mapping_ == MAP_FAILED)
            mapping_ = nullptr;
    }
    ::close(descriptor);
    // Thrown after the descriptor is closed, so that it does not leak. The mapping remains valid
    // without it.
    if (!sized || (size_ > 0 && !mapping_))
        throw WeightsError(QStringLiteral("The weights file %1 cannot be read.").arg(path));
    // A constructor that throws gets no destructor call, so the mapping has to be released here
    // before the error goes on.
    try {
        index_ = std::make_unique<SafetensorsIndex>(std::span(static_cast<const std::byte*>(mapping_), size_));
    } catch (...) {
        if (mapping_)
            ::munmap(mapping_, size_);
        throw;
    }
}

SafetensorsFile::~SafetensorsFile()
{
    // The index is destroyed after this body and still holds views of the unmapped bytes, but its
    // destruction does not read them.
    if (mapping_)
        ::munmap(mapping_, size_);
}

std::vector<float> floatValues(const WeightTensor& tensor)
{
    std::vector<float> values(std::size_t(tensor.count()));
    const std::byte* data = tensor.data.data();
    switch (tensor.type) {
    case WeightType::f32:
        // An empty tensor may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (!values.empty())
            std::memcpy(values.data(), data, values.size() * 4);
        return values;
    case WeightType::f16:
        for (std::size_t i = 0; i < values.size(); ++i) {
            _Float16 half;
            // Copied byte by byte because nothing guarantees that the data is aligned for its
            // type: the header can have any length.
            std::memcpy(&half, data + 2 * i, 2);
            values[i] = float(half);
        }
        return values;
    case WeightType::bf16:
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::uint16_t high;
            std::memcpy(&high, data + 2 * i, 2);
            // A bf16 is the upper half of a 32-bit float, so the lower bits are filled with zeros:
            // 0x3F80 becomes 0x3F800000, which is 1.0.
            values[i] = std::bit_cast<float>(std::uint32_t(high) << 16);
        }
        return values;
    case WeightType::f64:
        for (std::size_t i = 0; i < values.size(); ++i) {
            double wide;
            std::memcpy(&wide, data + 8 * i, 8);
            values[i] = float(wide);
        }
        return values;
    default:
        // Integer and boolean tensors end here even when they are empty, as the type alone
        // decides.
        throw WeightsError(QStringLiteral("The weights hold integers where numbers with fractions were expected."));
    }
}

} // namespace zindle
