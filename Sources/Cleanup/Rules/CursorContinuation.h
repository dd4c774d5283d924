#pragma once
// Dictated text usually lands in the middle of something already written: a cleanup that merely repeats that text is
// refused, and when the context ends mid-sentence the delivered text loses its capital (when that is safe) and gains
// a separating space (when the two would run together). Pure functions; any thread.

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zindle::CursorContinuation {

struct Result
{
    QString text;
    bool needsSpace = false;
    bool operator==(const Result&) const = default;
};

// 300 frequent lower-case English words: a capitalised first word is lowered only when it is one of them.
const QSet<QString>& commonWords();

// Whether the candidate starts by repeating the end of the context.
bool repeatsContext(QStringView candidate, QStringView before);
bool endsMidSentence(QStringView before);
// The text with its first word lowered, or nothing when that word must keep its capital.
std::optional<QString> lowercasedStart(QStringView text, const QStringList& vocabulary);
bool needsSpace(QStringView before, QStringView text);
Result adjust(const QString& text, const std::optional<QString>& before, const QStringList& vocabulary);

} // namespace zindle::CursorContinuation
