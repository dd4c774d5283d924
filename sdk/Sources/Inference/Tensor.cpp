/*
 * Builds tensors along two paths and reads them back by copying. Raw bytes go through the public
 * constructor, which checks them against the shape and throws; typed vectors go through fromValues
 * and the unchecked constructor, where the match is only asserted. Reading goes through values(),
 * which gives nothing for another element type rather than converting.
 */
#include "Inference/Tensor.h"

#include "Inference/InferenceError.h"

#include <QStringList>

#include <cstring>

namespace kvt {

QString Tensor::rawValue(Element element)
{
    switch (element) {
    case Element::int32:
        return QStringLiteral("int32");
    case Element::int64:
        return QStringLiteral("int64");
    case Element::float32:
        return QStringLiteral("float32");
    }
    // The switch covers every element, so a new one needs its own case; getting here is undefined
    // behaviour.
    Q_UNREACHABLE();
}

std::optional<Tensor::Element> Tensor::elementFromRawValue(const QString& raw)
{
    // Searches by rawValue, so each name is spelled in one place. An element left out of this list
    // would not be recognised.
    for (Element element : {Element::int32, Element::int64, Element::float32}) {
        if (raw == rawValue(element))
            return element;
    }
    return std::nullopt;
}

std::int64_t Tensor::countOf(const Shape& shape)
{
    std::int64_t count = 1;
    for (std::int64_t dimension : shape)
        count *= dimension;
    return count;
}

Tensor::Tensor(Element element, Shape shape, Bytes bytes)
{
    bool valid = !shape.empty();
    // Checked on the way, so that an absurd shape cannot overflow the product it is compared with.
    std::int64_t byteCount = stride(element);
    for (std::int64_t dimension : shape) {
        // For float32 [2, 3] the product goes 4, 8, 24, so 24 bytes are required. After an
        // overflow the product is meaningless, but valid stays false.
        if (dimension < 1 || __builtin_mul_overflow(byteCount, dimension, &byteCount))
            valid = false;
    }
    if (!valid || byteCount != std::int64_t(bytes.size())) {
        throw InferenceError::invalidTensor(QStringLiteral("shape %1 of %2 does not match %3 bytes")
                .arg(describeShape(shape), rawValue(element))
                .arg(bytes.size()));
    }
    element_ = element;
    shape_ = std::move(shape);
    bytes_ = std::move(bytes);
}

Tensor::Tensor(Unchecked, Element element, Shape shape, Bytes bytes)
    : element_(element), shape_(std::move(shape)), bytes_(std::move(bytes))
{}

template <class T>
Tensor Tensor::fromValues(Element element, const std::vector<T>& values, Shape shape)
{
    // Checked only in builds with assertions on. [2, 0] needs no values and [] needs one.
    Q_ASSERT(std::int64_t(values.size()) == countOf(shape));
    Bytes bytes(values.size() * sizeof(T));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return Tensor(Unchecked{}, element, std::move(shape), std::move(bytes));
}

Tensor Tensor::fromFloat32(const std::vector<float>& values, Shape shape)
{
    return fromValues(Element::float32, values, std::move(shape));
}

Tensor Tensor::fromInt32(const std::vector<std::int32_t>& values, Shape shape)
{
    return fromValues(Element::int32, values, std::move(shape));
}

Tensor Tensor::fromInt64(const std::vector<std::int64_t>& values, Shape shape)
{
    return fromValues(Element::int64, values, std::move(shape));
}

template <class T>
std::optional<std::vector<T>> Tensor::values(Element wanted) const
{
    if (element_ != wanted)
        return std::nullopt;
    // The element type was matched above, so the division is exact: 24 bytes of int64 make 3
    // values.
    std::vector<T> values(bytes_.size() / sizeof(T));
    if (!values.empty())
        std::memcpy(values.data(), bytes_.data(), values.size() * sizeof(T));
    return values;
}

std::optional<std::vector<float>> Tensor::float32Values() const
{
    return values<float>(Element::float32);
}

std::optional<std::vector<std::int32_t>> Tensor::int32Values() const
{
    return values<std::int32_t>(Element::int32);
}

std::optional<std::vector<std::int64_t>> Tensor::int64Values() const
{
    return values<std::int64_t>(Element::int64);
}

QString describeShape(const Tensor::Shape& shape)
{
    QStringList dimensions;
    for (std::int64_t dimension : shape)
        dimensions.append(QString::number(dimension));
    return QLatin1Char('[') + dimensions.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace kvt
