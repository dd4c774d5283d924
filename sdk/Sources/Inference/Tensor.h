#pragma once
// Tensor: a plain, immutable value that carries one model input or output: an element type, a shape (outermost
// dimension first) and the elements' bytes in row-major order, in the machine's byte order. Any thread.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kvt {

class Tensor
{
public:
    enum class Element { int32, int64, float32 };
    using Shape = std::vector<std::int64_t>;
    using Bytes = std::vector<std::uint8_t>;

    static QString rawValue(Element element);
    // Exactly "int32", "int64" or "float32".
    static std::optional<Element> elementFromRawValue(const QString& raw);
    static std::int64_t stride(Element element) { return element == Element::int64 ? 8 : 4; }

    // Refuses an empty shape, a dimension below 1 and a byte count other than count × stride with
    // InferenceError::invalidTensor.
    Tensor(Element element, Shape shape, Bytes bytes);

    // The values' memory, copied. These accept zero-length dimensions and the empty shape (one value); the number of
    // values must equal the shape's product, which the caller guarantees.
    static Tensor fromFloat32(const std::vector<float>& values, Shape shape);
    static Tensor fromInt32(const std::vector<std::int32_t>& values, Shape shape);
    static Tensor fromInt64(const std::vector<std::int64_t>& values, Shape shape);

    Element element() const { return element_; }
    const Shape& shape() const { return shape_; }
    const Bytes& bytes() const { return bytes_; }
    // The product of the dimensions, 1 for an empty shape.
    std::int64_t count() const { return countOf(shape_); }
    static std::int64_t countOf(const Shape& shape);

    // The values, when the element type matches; nothing otherwise.
    std::optional<std::vector<float>> float32Values() const;
    std::optional<std::vector<std::int32_t>> int32Values() const;
    std::optional<std::vector<std::int64_t>> int64Values() const;

    friend bool operator==(const Tensor&, const Tensor&) = default;

private:
    struct Unchecked
    {};
    Tensor(Unchecked, Element element, Shape shape, Bytes bytes);

    template <class T>
    static Tensor fromValues(Element element, const std::vector<T>& values, Shape shape);
    template <class T>
    std::optional<std::vector<T>> values(Element wanted) const;

    Element element_;
    Shape shape_;
    Bytes bytes_;
};

// "[2, 3]"
QString describeShape(const Tensor::Shape& shape);

} // namespace kvt
