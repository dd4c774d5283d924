#pragma once
// The blind order of a trial's outputs, drawn from the system's secure random source, so that nobody can learn
// which position a model takes. Any thread.

#include <QRandomGenerator>

#include <cstdint>
#include <utility>
#include <vector>

namespace zindle::ComparisonShuffle {

// A uniform draw from 0 ..< bound: the high word of a 64-bit number times the bound, drawn again while the low word
// falls in the short stretch that would favour some values.
inline std::uint64_t below(std::uint64_t bound)
{
    const std::uint64_t threshold = (0 - bound) % bound; // 2^64 mod bound
    for (;;) {
        const unsigned __int128 product = (unsigned __int128)QRandomGenerator::system()->generate64() * bound;
        if (std::uint64_t(product) >= threshold)
            return std::uint64_t(product >> 64);
    }
}

// Fisher and Yates from the first position: position i is swapped with one drawn from i to the last.
template <class T>
void shuffle(std::vector<T>& values)
{
    for (std::size_t index = 0; index + 1 < values.size(); ++index)
        std::swap(values[index], values[index + below(values.size() - index)]);
}

inline bool coin()
{
    return below(2) == 1;
}

} // namespace zindle::ComparisonShuffle
