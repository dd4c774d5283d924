/*
 * Turns a word count into typing and speaking times, formats seconds as short text, and maps a
 * scope to its stored name, back again, and to a test on one transcript.
 */
#include "Views/UsageTimeComparison.h"

#include "Core/UsageInsights.h"

#include <cmath>

namespace zindle {

QString storedName(UsageScope scope)
{
    switch (scope) {
    case UsageScope::all:
        return QStringLiteral("All");
    case UsageScope::local:
        return QStringLiteral("Local");
    case UsageScope::cloud:
        return QStringLiteral("Cloud");
    }
    return {};
}

UsageScope usageScope(const std::optional<QString>& stored)
{
    // The comparison is exact, so "local" in lower case, an unknown name or no value falls through
    // to all.
    for (const UsageScope scope : {UsageScope::local, UsageScope::cloud}) {
        if (stored == storedName(scope))
            return scope;
    }
    return UsageScope::all;
}

bool keeps(UsageScope scope, const Transcript& transcript)
{
    switch (scope) {
    case UsageScope::all:
        return true;
    case UsageScope::local:
        return transcript.mode == ProcessingMode::local;
    case UsageScope::cloud:
        return transcript.mode == ProcessingMode::api;
    }
    return false;
}

// For 950 words, typing takes 950 / 50 * 60 = 1140 s and dictation 950 / 190 * 60 = 300 s.
UsageTimeComparison::UsageTimeComparison(qsizetype words)
    : typingSeconds(double(words) / typingWordsPerMinute * 60),
      dictationSeconds(double(words) / speakingWordsPerMinute * 60)
{}

UsageTimeComparison::UsageTimeComparison(const std::vector<Transcript>& transcripts)
    : UsageTimeComparison(UsageInsights{transcripts}.words())
{}

QString UsageTimeComparison::duration(double seconds)
{
    // 2^62 is exact as a double and fits a qint64, which keeps the cast below defined for huge
    // input.
    constexpr double cap = 4611686018427387904.0; // 2^62
    // Rounded before the hour test, so that 3,599.5 s reads as an hour.
    const double rounded = std::isfinite(seconds) ? std::min(std::round(std::abs(seconds)), cap) : 0;
    const auto whole = qint64(rounded);
    if (whole < 3600)
        return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
    // Seconds are dropped here, not rounded: 3659 s gives "1h 0m".
    return QStringLiteral("%1h %2m").arg(whole / 3600).arg(whole % 3600 / 60);
}

} // namespace zindle
