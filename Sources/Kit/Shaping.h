#pragma once
// The shaping functions that the brand views and the hub's motion share: a value cut off below zero, clamped to
// 0...1, or eased through 0...1. Pure; any thread.

#include <algorithm>

namespace zindle::Shaping {

inline double positive(double value)
{
    return value > 0 ? value : 0;
}

inline double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// The smoothstep of `t` clamped to 0...1: eases in and out with no jump in speed.
inline double smooth(double t)
{
    const double u = clamp01(t);
    return u * u * (3 - 2 * u);
}

} // namespace zindle::Shaping
