#pragma once
// The timing record of every voice command, measured from the release of the command shortcut: recognition,
// understanding, action and the total, where it was understood, how it ended, and what the cloud assistant's model
// used. CommandLatencyRecorder is the stopwatch of one command; CommandLatencyStore keeps the newest 100 samples in
// the setting "commandLatency.samples.v1". Main thread.

#include "Core/RawValue.h"
#include "Support/Async/Clock.h"

#include <QDateTime>
#include <QUuid>

#include <optional>
#include <vector>

namespace zindle {

class SettingsFile;

enum class CommandLatencySource { voice, typed };
template <>
struct RawValues<CommandLatencySource>
{
    static constexpr std::array cases{
        std::pair{CommandLatencySource::voice, u"voice"},
        std::pair{CommandLatencySource::typed, u"typed"},
    };
};

enum class CommandLatencyRoute { local, qarv };
template <>
struct RawValues<CommandLatencyRoute>
{
    static constexpr std::array cases{
        std::pair{CommandLatencyRoute::local, u"local"},
        std::pair{CommandLatencyRoute::qarv, u"qarv"},
    };
};

enum class CommandLatencyOutcome { success, noMatch, timeout, error, cancelled };
template <>
struct RawValues<CommandLatencyOutcome>
{
    static constexpr std::array cases{
        std::pair{CommandLatencyOutcome::success, u"success"},
        std::pair{CommandLatencyOutcome::noMatch, u"noMatch"},
        std::pair{CommandLatencyOutcome::timeout, u"timeout"},
        std::pair{CommandLatencyOutcome::error, u"error"},
        std::pair{CommandLatencyOutcome::cancelled, u"cancelled"},
    };
};

struct CommandLatencySample
{
    QUuid id;
    QDateTime recordedAt;
    CommandLatencySource source = CommandLatencySource::voice;
    CommandLatencyRoute route = CommandLatencyRoute::local;
    std::optional<qint64> speechMs;
    std::optional<qint64> interpretMs;
    std::optional<qint64> executeMs;
    std::optional<qint64> endToEndMs;
    CommandLatencyOutcome outcome = CommandLatencyOutcome::error;
    std::optional<QString> model;
    std::optional<qint64> candidateCount;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;

    // "Release to completion: 950 ms · On this Mac · success · Speech 600 ms · …"
    QString statusLine() const;
    bool operator==(const CommandLatencySample&) const = default;
};

// Whole milliseconds from `start` to `end`, held to 0...600000.
qint64 commandMilliseconds(Clock::TimePoint start, Clock::TimePoint end);

struct CommandLatencyRecorder
{
    CommandLatencySource source = CommandLatencySource::voice;
    Clock::TimePoint startedAt;
    std::optional<Clock::TimePoint> speechFinishedAt;
    std::optional<Clock::TimePoint> interpretationFinishedAt;
    std::optional<Clock::TimePoint> actionStartedAt;

    CommandLatencySample finish(Clock::TimePoint end, CommandLatencyRoute route, CommandLatencyOutcome outcome,
        std::optional<QString> model = std::nullopt, std::optional<qint64> candidateCount = std::nullopt,
        std::optional<qint64> inputTokens = std::nullopt, std::optional<qint64> outputTokens = std::nullopt) const;
};

class CommandLatencyStore
{
public:
    static constexpr size_t limit = 100;
    static inline const QLatin1StringView key{"commandLatency.samples.v1"};

    explicit CommandLatencyStore(SettingsFile& settings);

    // Newest first.
    const std::vector<CommandLatencySample>& samples() const { return samples_; }
    void append(CommandLatencySample sample);

    static QByteArray encode(const std::vector<CommandLatencySample>& samples);
    // Throws JsonFailure for any element that does not read.
    static std::vector<CommandLatencySample> decode(const QByteArray& data);

private:
    SettingsFile& settings_;
    std::vector<CommandLatencySample> samples_;
};

} // namespace zindle
