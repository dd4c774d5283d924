/*
 * Computes each figure by walking the whole list of transcripts again; nothing is cached, so the
 * results follow any change to the list. The day figures turn both the given moment and each
 * transcript's date into calendar days of one zone before comparing them.
 */
#include "Core/UsageInsights.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace zindle {

qsizetype UsageInsights::words() const
{
    qsizetype total = 0;
    for (const Transcript& transcript : transcripts)
        total += transcript.wordCount();
    return total;
}

qsizetype UsageInsights::edited() const
{
    // The flag alone is not enough: a dictation that cleanup returned unchanged is not counted.
    return std::count_if(transcripts.begin(), transcripts.end(),
        [](const Transcript& transcript) { return transcript.cleaned && transcript.text != transcript.raw; });
}

qsizetype UsageInsights::streak(const QDateTime& now, const QTimeZone& zone) const
{
    // A set, so several dictations on one day count as one day.
    std::set<QDate> days;
    for (const Transcript& transcript : transcripts)
        days.insert(transcript.date.toTimeZone(zone).date());
    QDate cursor = now.toTimeZone(zone).date();
    // With dictations on the 3rd, 4th and 5th and now on the 6th, the walk starts at the 5th and
    // gives 3. If yesterday is empty too, the loop below never runs and the streak is 0.
    if (!days.contains(cursor))
        cursor = cursor.addDays(-1);
    qsizetype streak = 0;
    for (; days.contains(cursor); cursor = cursor.addDays(-1))
        ++streak;
    return streak;
}

qsizetype UsageInsights::count(const QDateTime& day, const QTimeZone& zone) const
{
    const QDate date = day.toTimeZone(zone).date();
    return std::count_if(transcripts.begin(), transcripts.end(),
        [&](const Transcript& transcript) { return transcript.date.toTimeZone(zone).date() == date; });
}

std::vector<UsageInsights::Application> UsageInsights::applications() const
{
    std::vector<Application> groups;
    for (const Transcript& transcript : transcripts) {
        auto group = std::find_if(groups.begin(), groups.end(),
            [&](const Application& application) { return application.name == transcript.appName; });
        if (group == groups.end())
            groups.push_back({transcript.appName, 1});
        else
            ++group->count;
    }
    // Groups of equal count keep the order they were formed in.
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // std::sort is not stable, so the index breaks ties: counts of 2, 3 and 2 in first-seen order
    // give the indexes 1, 0, 2.
    std::sort(order.begin(), order.end(), [&](size_t left, size_t right) {
        return groups[left].count != groups[right].count ? groups[left].count > groups[right].count : left < right;
    });
    std::vector<Application> sorted;
    for (const size_t index : order)
        sorted.push_back(groups[index]);
    return sorted;
}

} // namespace zindle
