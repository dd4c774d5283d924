#pragma once
// The insights page's fixed comparison of typing with speaking (50 against 190 words a minute, both over the words
// of the delivered text), its short text for a number of seconds, and the scope that picks which dictations the
// page counts. Values; any thread.

#include "Core/Transcript.h"

#include <optional>
#include <vector>

namespace zindle {

enum class UsageScope { all, local, cloud };

// "All", "Local" or "Cloud": the stored name and the label.
QString storedName(UsageScope scope);
// Exactly one of the three stored names, else all.
UsageScope usageScope(const std::optional<QString>& stored);
bool keeps(UsageScope scope, const Transcript& transcript);

struct UsageTimeComparison
{
    static constexpr double typingWordsPerMinute = 50;
    static constexpr double speakingWordsPerMinute = 190;

    explicit UsageTimeComparison(qsizetype words);
    explicit UsageTimeComparison(const std::vector<Transcript>& transcripts);

    double typingSeconds = 0;
    double dictationSeconds = 0;

    // "1m 28s" below an hour, "2h 27m" from then on; a negative input counts as its magnitude, a non-finite one as 0.
    static QString duration(double seconds);
};

} // namespace zindle
