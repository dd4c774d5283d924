/*
 * Turns text into comparable words and finds phrases among them. foldedWords() folds first and
 * splits second, so accents and case are gone before words are compared; the sequence search
 * compares words exactly and relies on its callers for folding.
 */
#include "Commands/Files/CommandWords.h"

#include "Support/Text/Characters.h"

namespace zindle {

// Decomposition splits "é" into "e" and a combining accent, so dropping the nonspacing marks
// leaves the bare letter.
QString foldedLowercase(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype index = 0; index < decomposed.size();) {
        char32_t point = decomposed.at(index).unicode();
        qsizetype width = 1;
        // A character beyond U+FFFF takes two UTF-16 units and must be classified and copied as a
        // pair; a lone surrogate passes as one unit.
        if (QChar::isHighSurrogate(point) && index + 1 < decomposed.size() &&
            decomposed.at(index + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(decomposed.at(index), decomposed.at(index + 1));
            width = 2;
        }
        if (QChar::category(point) != QChar::Mark_NonSpacing)
            bare.append(decomposed.mid(index, width));
        index += width;
    }
    return lowercased(bare).normalized(QString::NormalizationForm_C);
}

QStringList letterDigitWords(QStringView text)
{
    QStringList words;
    QString current;
    for (qsizetype index = 0; index < text.size();) {
        char32_t point = text.at(index).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(point) && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
            width = 2;
        }
        // A separator closes the current word only if one is open, so "wi--fi" gives "wi" and "fi"
        // with no empty word between.
        if (QChar::isLetterOrNumber(point)) {
            current.append(text.mid(index, width));
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
        index += width;
    }
    // Text that ends in a letter or number has no separator to close its last word.
    if (!current.isEmpty())
        words.append(current);
    return words;
}

QStringList foldedWords(QStringView text)
{
    return letterDigitWords(foldedLowercase(text));
}

qsizetype wordSequenceIndex(const QStringList& words, const QStringList& phrase)
{
    // The size check also keeps the search below from reading past the end of `words`.
    if (phrase.isEmpty() || phrase.size() > words.size())
        return -1;
    for (qsizetype start = 0; start + phrase.size() <= words.size(); ++start) {
        if (std::equal(phrase.begin(), phrase.end(), words.begin() + start))
            return start;
    }
    return -1;
}

bool containsWordSequence(const QStringList& words, const QStringList& phrase)
{
    return wordSequenceIndex(words, phrase) >= 0;
}

} // namespace zindle
