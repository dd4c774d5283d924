/*
 * Cuts a window of text that ends at the cursor and cleans it. before() picks the window, moves
 * its start off a split character and notes whether a word was cut. trimmed() then blanks
 * controls, drops the cut word and leading space, refuses text without a letter or digit, and
 * hands the rest to suffixUtf16() for the final length.
 */
#include "Insertion/CursorContext.h"

#include <QTextBoundaryFinder>

namespace zindle::CursorContext {
namespace {

constexpr qsizetype cleanedContextUnits = 120;

// The start of the character that holds `position`, or `position` itself when a character begins there.
qsizetype characterStartAtOrBefore(const QString& text, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    if (finder.isAtBoundary())
        return position;
    return finder.toPreviousBoundary();
}

// Moves a start that falls inside a character to just after that character.
qsizetype startAfterSplitCharacter(const QString& text, qsizetype start)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(start);
    if (finder.isAtBoundary())
        return start;
    return finder.toNextBoundary();
}

bool isLetterOrDigit(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint);
}

QString blankControls(const QString& piece)
{
    QString lines = piece;
    // The pair goes first: replacing the lone carriage return first would turn one Windows line
    // break into two.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString result;
    result.reserve(lines.size());
    for (const char32_t codePoint : lines.toUcs4()) {
        // Line breaks stay. A tab is a control and becomes a space, so the words around it stay
        // apart; U+2028 and U+2029 are separators by category, not controls, and so need naming.
        const bool blank = codePoint != U'\n' &&
            (QChar::category(codePoint) == QChar::Other_Control || codePoint == 0x2028 || codePoint == 0x2029 ||
                codePoint == 0xFFFC);
        if (blank)
            result += QLatin1Char(' ');
        else
            result += QString::fromUcs4(&codePoint, 1);
    }
    return result;
}

bool containsLetterOrDigit(const QString& text)
{
    for (const char32_t codePoint : text.toUcs4()) {
        if (isLetterOrDigit(codePoint))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> before(const QString& text, qsizetype cursor, qsizetype limit)
{
    if (cursor <= 0 || limit <= 0 || text.size() < cursor)
        return std::nullopt;
    qsizetype start = cursor - limit;
    if (start < 1)
        start = 0;
    start = startAfterSplitCharacter(text, start);
    // A single character can be longer than the limit; the start then lands at or past the cursor
    // and nothing whole is left.
    if (start >= cursor)
        return std::nullopt;
    const QChar previous = start > 0 ? text.at(start - 1) : QChar();
    // For "hello world" with cursor 11 and limit 8, start is 3 and the "l" before it marks "lo
    // world" as truncated; trimmed() then leaves "world".
    const bool truncated = start > 0 && !previous.isSurrogate() && previous.isLetterOrNumber();
    return trimmed(text.mid(start, cursor - start), truncated);
}

std::optional<QString> trimmed(const QString& piece, bool truncated)
{
    QString text = blankControls(piece);
    if (truncated && !text.isEmpty() && isLetterOrDigit(text.toUcs4().value(0))) {
        const auto firstSpace = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
        if (firstSpace == text.cend())
            return std::nullopt;
        text.remove(0, firstSpace - text.cbegin());
    }
    // Only leading space goes; space or a line break next to the caret stays, as it shows how the
    // next text joins.
    const auto firstVisible = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
    text.remove(0, firstVisible - text.cbegin());
    if (!containsLetterOrDigit(text))
        return std::nullopt;
    text.remove(QLatin1Char('<'));
    text.remove(QLatin1Char('>'));
    return suffixUtf16(text, cleanedContextUnits);
}

QString suffixUtf16(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    const qsizetype start = text.size() - units;
    if (characterStartAtOrBefore(text, start) == start)
        return text.mid(start);
    // The start moves forward, never back, so the result may be shorter than `units` but not
    // longer.
    return text.mid(startAfterSplitCharacter(text, start));
}

} // namespace zindle::CursorContext
