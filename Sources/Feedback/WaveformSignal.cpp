/*
 * Keeps timed voice levels, resamples them for drawing, and smooths a level over time. Appending
 * limits each level and discards old points under the lock; reading copies the points under the
 * lock and does the arithmetic on the copy. Sampling relies on points being appended in time
 * order.
 */
#include "Feedback/WaveformSignal.h"

#include <algorithm>
#include <cmath>

namespace zindle {
namespace {

constexpr double window = 2.0;
constexpr double lead = 0.045;
constexpr double decay = 0.1;

double limited(double value, double low, double high)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, low, high);
}

double sampleAt(const std::vector<WaveformSignal::Point>& points, double t)
{
    if (points.empty() || t < points.front().time)
        return 0;
    // A single point at exactly t has no successor: it takes the decay branch, which then does not decay.
    const WaveformSignal::Point& last = points.back();
    // The level falls to about 37% at 0.1 s after the last point.
    if (t >= last.time && (points.size() == 1 || t > last.time))
        return last.level * std::exp(-(t - last.time) / decay);
    size_t j = 0;
    // Here t lies within the points and there are at least two, so the search stops with a
    // successor at j + 1.
    while (j + 1 < points.size() && points[j + 1].time < t)
        ++j;
    const auto& a = points[j];
    const auto& b = points[j + 1];
    // The floor prevents a division by zero when two points share a time.
    const double fraction = std::clamp((t - a.time) / std::max(b.time - a.time, 0.0001), 0.0, 1.0);
    return a.level + (b.level - a.level) * fraction;
}

} // namespace

void WaveformSignal::append(float level, double time)
{
    const double stored = limited(level, 0, 1);
    QMutexLocker lock(&mutex_);
    points_.push_back({time, stored});
    std::erase_if(points_, [&](const Point& point) { return point.time < time - window; });
}

std::vector<double> WaveformSignal::levels(double time, int count, double step) const
{
    if (count <= 0)
        return {};
    // points() takes the lock itself and the mutex is not recursive, so this method must not hold
    // it here.
    const std::vector<Point> copy = points();
    std::vector<double> result;
    result.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        result.push_back(sampleAt(copy, time - lead - i * step));
    return result;
}

std::vector<WaveformSignal::Point> WaveformSignal::points() const
{
    QMutexLocker lock(&mutex_);
    return points_;
}

void WaveformSignal::clear()
{
    QMutexLocker lock(&mutex_);
    points_.clear();
}

void VoiceEnvelope::advance(double input, double elapsed)
{
    const double target = limited(input, 0, 1);
    const double dt = limited(elapsed, 0, 0.1);
    const double constant = target > level ? 0.045 : 0.18;
    // The exponential step makes the result independent of the frame rate: for a steady input, two
    // steps of 10 ms equal one of 20 ms. Rising from 0 towards 1, a 45 ms step reaches about 0.63.
    level += (target - level) * (1 - std::exp(-dt / constant));
}

} // namespace zindle
