#pragma once
// What every cleanup request carries, local or cloud: spelling, the two editing switches, the tone, the user's
// vocabulary, the destination app and the text before the cursor, and the JSON form in which they travel to the
// product backend. Values; any thread.

#include "Cleanup/Prompts/AppWritingCategory.h"
#include "Core/Personalization.h"
#include "Core/RawValue.h"
#include "Core/WritingStyle.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zindle {

struct CleanupAppContext
{
    QString name; // the destination's display name
    AppWritingCategory category = AppWritingCategory::other;
    bool operator==(const CleanupAppContext&) const = default;
};

struct CleanupOptions
{
    bool british = true; // British spelling and date conventions; false means American
    bool backtrack = true; // resolve spoken self-corrections
    bool lists = true; // format spoken collections as lists
    DictationTone tone = DictationTone::normal;
    QString vocabulary; // preferred spellings, one a line
    std::optional<CleanupAppContext> app;
    std::optional<QString> before; // the text before the cursor

    bool operator==(const CleanupOptions&) const = default;

    // The backend's form: "spelling", "backtrack", "lists", "tone", "vocabulary", and "app" and "before" as null
    // when there is none.
    QJsonObject json() const;

    // A name with no control characters, line breaks or angle brackets, and single spaces.
    static QString safeName(QStringView name);
    // At most `units` UTF-16 units from the end, never splitting a character.
    static QString suffix(QStringView text, qsizetype units);
    // The app's name as the request and the prompt carry it: made safe, then its first 60 units.
    static QString boundedAppName(QStringView name);
    // The text before the cursor as the request and the prompt carry it: no angle brackets, the last 120 units.
    static QString boundedBefore(QStringView before);
};

// What a cloud cleanup request asks for.
enum class CleanupTask { dictation, selection, summary, transformPolish, transformBullets, transformPrompt };

template <>
struct RawValues<CleanupTask>
{
    static constexpr std::array cases{
        std::pair{CleanupTask::dictation, u"dictation"},
        std::pair{CleanupTask::selection, u"selection"},
        std::pair{CleanupTask::summary, u"summary"},
        std::pair{CleanupTask::transformPolish, u"transform:polish"},
        std::pair{CleanupTask::transformBullets, u"transform:bullets"},
        std::pair{CleanupTask::transformPrompt, u"transform:prompt"},
    };
};

namespace CleanupTasks {

// The task of a built-in transform, recognised by its prompt text because the built-ins get new ids at every launch;
// nothing for a transform of the user's own.
std::optional<CleanupTask> transform(const TextTransform& transform);

} // namespace CleanupTasks

} // namespace zindle
