#pragma once
// The figures of the insights page, made on demand from the notes it shows: words dictated, dictations that
// cleanup changed, the streak of days with dictation, dictations on a day, and the apps that received the most.
// Days are calendar days in the given time zone. A value; any thread.

#include "Core/Transcript.h"

#include <QTimeZone>

#include <vector>

namespace zindle {

struct UsageInsights
{
    struct Application
    {
        QString name;
        qsizetype count = 0;
        bool operator==(const Application&) const = default;
    };

    std::vector<Transcript> transcripts;

    qsizetype words() const;
    qsizetype edited() const;
    // Consecutive days with a dictation, ending today, or yesterday when today has none yet.
    qsizetype streak(const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    qsizetype count(const QDateTime& day, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    // Dictations per app name, most first; apps with equal counts in the order first seen.
    std::vector<Application> applications() const;
};

} // namespace zindle
