#pragma once
// Conversions between 32-bit floats and IEEE 754 half floats (as raw 16-bit patterns), rounding to nearest even.
// Model tensors that the runtime reads or writes in place hold half floats. Any thread.

#include <cstdint>
#include <span>

namespace kvt {

using Half = std::uint16_t;

Half halfFromFloat(float value);
float floatFromHalf(Half value);

// Element by element; the spans must have the same length.
void convertToHalf(std::span<const float> from, std::span<Half> to);
void convertToFloat(std::span<const Half> from, std::span<float> to);

} // namespace kvt
