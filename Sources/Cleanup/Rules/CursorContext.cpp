/*
 * Takes the text just before the cursor and makes it fit to quote in a prompt. before() picks a
 * window of at most `limit` units that starts on a character boundary and works out whether it
 * cuts into a word; trimmed() then drops the partial word, cleans the rest and shortens it. Both
 * give nothing when no letter or digit is left.
 */
#include "Cleanup/Rules/CursorContext.h"

#include "Cleanup/Rules/RuleText.h"
#include "Cleanup/Rules/TextCuts.h"
#include "Support/Text/Characters.h"

#include <algorithm>

namespace zindle::CursorContext {
namespace {

// The context travels as reference text inside markup-like blocks, so it carries no control characters.
QString withPrintableScalars(QStringView text)
{
    QString lines = text.toString();
    // The pair goes first; replacing lone returns before it would turn one line end into two.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    QString result;
    result.reserve(lines.size());
    for (char32_t scalar : lines.toUcs4()) {
        const bool unprintable = scalar != U'\n' &&
            (QChar::category(scalar) == QChar::Other_Control || scalar == 0x2028 || scalar == 0x2029 ||
                scalar == 0xFFFC);
        if (unprintable)
            result += u' ';
        else
            result += QString::fromUcs4(&scalar, 1);
    }
    return result;
}

bool startsWithLetterOrDigit(QStringView text)
{
    return !text.isEmpty() && RuleText::isLetterOrDigit(text.toUcs4().front());
}

} // namespace

std::optional<QString> before(QStringView text, qsizetype cursor, qsizetype limit)
{
    if (cursor <= 0 || limit <= 0 || text.size() < cursor)
        return std::nullopt;
    qsizetype start = cursor - limit < 1 ? 0 : cursor - limit;
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    // Rounds forward, so the window never exceeds `limit`. A character longer than the limit can
    // push the start to the cursor, which leaves nothing to return.
    start = *std::lower_bound(boundaries.begin(), boundaries.end(), start);
    if (start >= cursor)
        return std::nullopt;
    const QChar previous = start > 0 ? text[start - 1] : QChar();
    const bool truncated = start > 0 && !previous.isSurrogate() && previous.isLetterOrNumber();
    return trimmed(text.mid(start, cursor - start), truncated);
}

std::optional<QString> trimmed(QStringView piece, bool truncated)
{
    QString text = withPrintableScalars(piece);
    if (truncated && startsWithLetterOrDigit(text)) {
        // For "hello world" with cursor 11 and limit 8, the piece is "lo world" and "world"
        // remains.
        const auto space = std::find_if(text.begin(), text.end(), [](QChar character) { return character.isSpace(); });
        if (space == text.end())
            return std::nullopt;
        text.remove(0, space - text.begin());
    }
    const auto firstVisible =
        std::find_if(text.begin(), text.end(), [](QChar character) { return !character.isSpace(); });
    text.remove(0, firstVisible - text.begin());
    if (!RuleText::containsLetterOrDigit(text))
        return std::nullopt;
    // Brackets go before the cut, so they use up none of the 120.
    return trailingUtf16(withoutAngleBrackets(text), 120);
}

} // namespace zindle::CursorContext
