#pragma once
// How the cloud cleanup service has been behaving: after two failures in a row, or one slow answer, cloud cleanup
// pauses for 30 seconds and dictations are cleaned on the device. Kept in memory by the controller; main thread.

#include <QDateTime>

#include <optional>

namespace zindle {

struct CloudCleanupHealth
{
    int failures = 0; // since the last success
    std::optional<QDateTime> retryAfter; // cloud cleanup pauses until then

    void failed(qint64 elapsedMilliseconds, const QDateTime& at);
    void succeeded(qint64 decisionRoundTripMilliseconds, const QDateTime& at);
    bool requiresLocal(const QDateTime& at) const;

    bool operator==(const CloudCleanupHealth&) const = default;
};

} // namespace zindle
