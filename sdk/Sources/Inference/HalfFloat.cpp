#include "Inference/HalfFloat.h"

#include <bit>
#include <cassert>

namespace kvt {

// The compiler's half type converts with the hardware's rounding (to nearest even) where the machine has it, and
// with the same rule in software where it does not.
Half halfFromFloat(float value)
{
    return std::bit_cast<Half>(static_cast<_Float16>(value));
}

float floatFromHalf(Half value)
{
    return static_cast<float>(std::bit_cast<_Float16>(value));
}

void convertToHalf(std::span<const float> from, std::span<Half> to)
{
    assert(from.size() == to.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        to[i] = halfFromFloat(from[i]);
}

void convertToFloat(std::span<const Half> from, std::span<float> to)
{
    assert(from.size() == to.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        to[i] = floatFromHalf(from[i]);
}

} // namespace kvt
