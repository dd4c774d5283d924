#pragma once
// The text operations that the command grammars and planners share: folding case and accents the way a listener
// hears words ("Résumé" is "resume"), and cutting a text into its letter-and-digit words. Both are independent of
// the user's locale, so a command reads the same everywhere. Any thread.

#include <QString>
#include <QStringList>

namespace zindle {

// Lower case without accents: canonical decomposition, marks dropped, root-locale lower case, recomposed.
QString foldedLowercase(QStringView text);

// The runs of letters and numbers (Unicode properties, per code point) of `text`, in order. Everything else,
// apostrophes, hyphens and dots included, separates words.
QStringList letterDigitWords(QStringView text);

// foldedLowercase, then letterDigitWords.
QStringList foldedWords(QStringView text);

// Whether `phrase` occurs as consecutive words of `words`; never for an empty phrase.
bool containsWordSequence(const QStringList& words, const QStringList& phrase);
// The index of the first such occurrence, or -1.
qsizetype wordSequenceIndex(const QStringList& words, const QStringList& phrase);

} // namespace zindle
