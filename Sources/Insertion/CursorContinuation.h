#pragma once
// How dictated text joins the text before the caret: a cleanup answer that only repeats that text is refused, a
// sentence that continues loses the capital of a common first word, and a space goes between two texts that would
// otherwise run together. Pure functions; any thread.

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

// The lower-case words whose capital may go when they continue a sentence.
const QSet<QString>& commonWords();

bool repeatsContext(const QString& candidate, const QString& before);
bool endsMidSentence(const QString& before);
// The text with its first word lowered, or nothing when that word must keep its capital.
std::optional<QString> lowercasedStart(const QString& text, const QStringList& vocabulary);
bool needsSpace(const QString& before, const QString& text);
Result adjust(const QString& text, const std::optional<QString>& before, const QStringList& vocabulary);

} // namespace zindle::CursorContinuation
