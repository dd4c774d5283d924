/*
 * Covers the consistency rules of Tensor and the rounding of half floats. The raw constructor
 * checks element type, shape and byte count against each other and throws, while the typed
 * factories and accessors are tested as round trips. Half floats are compared by bit pattern,
 * because the interesting cases are ties, overflow and signed zero.
 */
#include "Inference/HalfFloat.h"
#include "Inference/InferenceError.h"
#include "Inference/Tensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kvt;
using Element = Tensor::Element;

namespace {

// Turns construction into text so that refused and accepted fields can be compared alike; a tensor
// that is built without an error gives "accepted".
QString invalidTensorMessage(Element element, Tensor::Shape shape, std::size_t bytes)
{
    try {
        Tensor(element, std::move(shape), Tensor::Bytes(bytes));
    } catch (const InferenceError& error) {
        EXPECT_EQ(error.kind(), InferenceError::Kind::invalidTensor);
        return error.message();
    }
    return QStringLiteral("accepted");
}

} // namespace

TEST(Tensor, RefusesFieldsThatDoNotAgree)
{
    struct Case
    {
        Element element;
        Tensor::Shape shape;
        std::size_t bytes;
        const char* message;
    };
    // Shape [2, 3] of float32 needs 24 bytes, not 20. The constructor also refuses an empty shape
    // and a zero dimension, though fromFloat32 takes both in the next test. For [-1, -4] the
    // product is 4 and the size would match 16 bytes, so the signs must be checked separately.
    const Case cases[] = {
        {Element::float32, {2, 3}, 20, "Invalid tensor: shape [2, 3] of float32 does not match 20 bytes"},
        {Element::int32, {}, 4, "Invalid tensor: shape [] of int32 does not match 4 bytes"},
        {Element::int64, {2, 0}, 0, "Invalid tensor: shape [2, 0] of int64 does not match 0 bytes"},
        {Element::int32, {-1, -4}, 16, "Invalid tensor: shape [-1, -4] of int32 does not match 16 bytes"},
        // The product would wrap around to 0 without the overflow check.
        {Element::float32, {std::int64_t(1) << 62, 4}, 0,
            "Invalid tensor: shape [4611686018427387904, 4] of float32 does not match 0 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(invalidTensorMessage(c.element, c.shape, c.bytes), QString::fromUtf8(c.message));
    EXPECT_EQ(invalidTensorMessage(Element::int64, {2, 3}, 48), QStringLiteral("accepted"));
}

TEST(Tensor, TypedValuesRoundTripOnlyAsTheirOwnType)
{
    // An empty shape means a scalar: the product over no dimensions is 1.
    const Tensor scalar = Tensor::fromFloat32({1.5f}, {});
    EXPECT_EQ(scalar.count(), 1);
    EXPECT_EQ(scalar.float32Values(), std::vector<float>{1.5f});

    const Tensor ints = Tensor::fromInt32({1, -2, 3}, {1, 3});
    EXPECT_EQ(ints.bytes().size(), 12u);
    EXPECT_EQ(ints.int32Values(), (std::vector<std::int32_t>{1, -2, 3}));
    // Asking for another type gives no value. Size alone could not tell these apart, since int32
    // and float32 both take 4 bytes.
    EXPECT_FALSE(ints.float32Values());
    EXPECT_FALSE(ints.int64Values());

    // The largest int64 would not survive a detour through a floating-point type.
    const Tensor longs = Tensor::fromInt64({std::numeric_limits<std::int64_t>::max()}, {1});
    EXPECT_EQ(longs.bytes().size(), 8u);
    EXPECT_EQ(longs.int64Values(), std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max()});

    const Tensor empty = Tensor::fromFloat32({}, {3, 0});
    EXPECT_EQ(empty.count(), 0);
    EXPECT_TRUE(empty.bytes().empty());
}

TEST(Tensor, ElementNamesAreExactlyTheThreeWords)
{
    for (Element element : {Element::int32, Element::int64, Element::float32})
        EXPECT_EQ(Tensor::elementFromRawValue(Tensor::rawValue(element)), element);
    // Names are matched with their case, and float16 is not an element type of Tensor.
    EXPECT_FALSE(Tensor::elementFromRawValue(QStringLiteral("Float32")));
    EXPECT_FALSE(Tensor::elementFromRawValue(QStringLiteral("float16")));
    EXPECT_EQ(Tensor::stride(Element::int64), 8);
    EXPECT_EQ(Tensor::stride(Element::int32), 4);
}

TEST(HalfFloat, RoundsToNearestEven)
{
    // 1 + 2^-11 lies halfway between 1 and the next half float; the even one (1) wins. 1 + 3 * 2^-11 rounds up.
    EXPECT_EQ(halfFromFloat(1.0f + std::ldexp(1.0f, -11)), 0x3C00);
    // Half floats between 1 and 2 are 2^-10 apart, so this value is a tie between 0x3C01 and
    // 0x3C02, and the even pattern is the upper one.
    EXPECT_EQ(halfFromFloat(1.0f + 3 * std::ldexp(1.0f, -11)), 0x3C02);
    // The largest finite half is 65504 and the next step would be 65536; 65520 is exactly halfway
    // and rounds up.
    EXPECT_EQ(halfFromFloat(65520.0f), 0x7C00); // overflows to infinity
    EXPECT_EQ(halfFromFloat(-0.0f), 0x8000);
    // The smallest subnormal half, whose single set bit is worth 2^-24.
    EXPECT_EQ(floatFromHalf(0x0001), std::ldexp(1.0f, -24));
    // NaN compares unequal to itself, so the result is tested with isnan.
    EXPECT_TRUE(std::isnan(floatFromHalf(halfFromFloat(std::nanf("")))));
}
