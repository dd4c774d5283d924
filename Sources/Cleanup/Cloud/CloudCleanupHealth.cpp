/*
 * Turns the outcomes of cloud cleanups into a pause, judged against the time each caller passes
 * in.
 */
#include "Cleanup/Cloud/CloudCleanupHealth.h"

namespace zindle {
namespace {

constexpr qint64 slowMilliseconds = 1800;
constexpr qint64 pauseSeconds = 30;

} // namespace

void CloudCleanupHealth::failed(qint64 elapsedMilliseconds, const QDateTime& at)
{
    ++failures;
    if (failures >= 2 || elapsedMilliseconds >= slowMilliseconds)
        retryAfter = at.addSecs(pauseSeconds);
}

void CloudCleanupHealth::succeeded(qint64 decisionRoundTripMilliseconds, const QDateTime& at)
{
    // Success ends the row of failures, yet a slow one, at 1800 ms or more, still starts a pause;
    // a quick one clears only a pause already over.
    failures = 0;
    if (decisionRoundTripMilliseconds >= slowMilliseconds)
        retryAfter = at.addSecs(pauseSeconds);
    else if (!requiresLocal(at))
        retryAfter.reset();
}

bool CloudCleanupHealth::requiresLocal(const QDateTime& at) const
{
    return retryAfter && *retryAfter > at;
}

} // namespace zindle
