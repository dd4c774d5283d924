/*
 * Computes animation progress in closed form from elapsed time, so a late or skipped frame changes
 * nothing in later values. A Transition stores the end points and start time; value() turns the
 * time since then into progress and scales it onto the travel, while settled() tells a caller when
 * it can stop repainting.
 */
#include "Kit/MotionCurve.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

#include <cmath>
#include <numbers>

namespace zindle {
namespace MotionCurve {

double spring(double t, double response, double dampingFraction)
{
    // Written as a negation so that NaN also counts as not started.
    if (!(t > 0))
        return 0;
    if (!(response > 0))
        return 1;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta < 1) {
        // The damped frequency is above zero here because zeta is below 1, so the division below
        // holds. A response of 0.5 with fraction 0.6 gives omega 12.57 and damped 10.05. The sine
        // term makes the speed zero at the start.
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * t);
        return 1 - decay * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
    }
    // Critically damped (and, for larger fractions, treated as such: no brand view uses more).
    return 1 - std::exp(-omega * t) * (1 + omega * t);
}

namespace {

double bezier(double t, double duration, const QEasingCurve& curve)
{
    // Tested before the start, so a zero duration yields 1 even at t = 0.
    if (!(duration > 0) || t >= duration)
        return 1;
    if (!(t > 0))
        return 0;
    return curve.valueForProgress(t / duration);
}

QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

double easeIn(double t, double duration)
{
    static const QEasingCurve curve = cubic(0.42, 0, 1, 1);
    return bezier(t, duration, curve);
}

double easeOut(double t, double duration)
{
    static const QEasingCurve curve = cubic(0, 0, 0.58, 1);
    return bezier(t, duration, curve);
}

} // namespace MotionCurve

Transition Transition::spring(double from, double to, double now, double response, double dampingFraction)
{
    return {from, to, now, Curve::spring, response, dampingFraction};
}

Transition Transition::eased(Curve curve, double from, double to, double now, double duration)
{
    // The duration travels in the response field; the damping of 1 is not read for eased curves.
    return {from, to, now, curve, duration, 1};
}

double Transition::value(double now) const
{
    const double t = now - started;
    double progress = 1;
    switch (curve) {
    case Curve::spring:
        progress = MotionCurve::spring(t, response, dampingFraction);
        break;
    case Curve::easeIn:
        progress = MotionCurve::easeIn(t, response);
        break;
    case Curve::easeOut:
        progress = MotionCurve::easeOut(t, response);
        break;
    }
    // A spring's progress can pass 1: from 10 to 20, a progress of 1.1 gives 21.
    return from + (to - from) * progress;
}

bool Transition::settled(double now) const
{
    if (from == to)
        return true;
    const double t = now - started;
    if (curve != Curve::spring)
        return t >= response;
    // The envelope of the spring's deviation, e^(−ζωt) scaled for the sine term, below a thousandth of the travel.
    const double omega = 2 * std::numbers::pi / response;
    // The floor keeps an undamped spring from staying unsettled forever. With response 0.5 and
    // fraction 1, the test below passes after about 0.73 s.
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    return t > 0 && std::exp(-zeta * omega * t) * (1 + omega * t) < 1e-3;
}

} // namespace zindle
