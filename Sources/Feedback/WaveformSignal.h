#pragma once
// The voice levels of the last two seconds, which the capture appends (from its audio thread) and the hub's drawing
// resamples (on the main thread). The lock is held only while the points are touched, so drawing never holds up
// the audio side. VoiceEnvelope is the level smoother inside the voice bars; a plain value.

#include <QMutex>

#include <vector>

namespace zindle {

class WaveformSignal
{
public:
    struct Point
    {
        double time; // seconds of mediaTime()
        double level; // 0...1
    };

    // A level that is not finite counts as 0; others are limited to 0...1. Points older than 2 s before `time` go.
    void append(float level, double time);
    // `count` values sampled backwards from 45 ms before `time`, `step` seconds apart: interpolated between points,
    // decaying after the last one, 0 before the first. A negative count gives an empty list.
    std::vector<double> levels(double time, int count, double step) const;

    std::vector<Point> points() const;
    // Forgets every point, so that a new session's glyph does not show the last one's voice.
    void clear();

private:
    mutable QMutex mutex_;
    std::vector<Point> points_;
};

struct VoiceEnvelope
{
    double level = 0;

    // Follows `input` with a 45 ms attack and a 180 ms release; non-finite values count as 0 and `elapsed` is
    // limited to 0.1 s.
    void advance(double input, double elapsed);
};

} // namespace zindle
