#pragma once
// The few timing curves of the brand views, as functions of elapsed seconds: a damped spring given by its response
// and damping fraction (as a designer tunes one), and the standard ease-in and ease-out. A Transition holds one
// animated value from the media clock's point of view, so a view only stores when it changed and reads the value
// when it paints; a test that advances its clock moves it too. Values; any thread.

#include <optional>

namespace zindle {

namespace MotionCurve {

// The unit step of a spring of mass 1 released at rest: 0 at t ≤ 0, heading for 1, overshooting when the damping
// fraction is below 1. `response` is the period of the undamped spring in seconds.
double spring(double t, double response, double dampingFraction);
// Cubic curves over `duration` seconds: 0 at t ≤ 0, 1 at t ≥ duration.
double easeIn(double t, double duration);
double easeOut(double t, double duration);

} // namespace MotionCurve

struct Transition
{
    enum class Curve { spring, easeIn, easeOut };

    double from = 0;
    double to = 0;
    double started = 0; // media time
    Curve curve = Curve::spring;
    double response = 0.5; // the spring's response, or the eased curve's duration
    double dampingFraction = 1;

    // A value that rests at `value`.
    static Transition still(double value) { return {value, value}; }
    static Transition spring(double from, double to, double now, double response, double dampingFraction);
    static Transition eased(Curve curve, double from, double to, double now, double duration);

    double value(double now) const;
    // Whether the value has come to rest at `to` (a spring: once its motion is below a thousandth).
    bool settled(double now) const;
};

} // namespace zindle
