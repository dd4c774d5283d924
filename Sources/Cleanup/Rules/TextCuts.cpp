/*
 * A limit that falls inside a character drops that whole character, so a cut text can be shorter
 * than asked.
 */
#include "Cleanup/Rules/TextCuts.h"

#include "Support/Text/Characters.h"

#include <algorithm>

namespace zindle {

QString leadingUtf16(QStringView text, qsizetype units)
{
    if (text.size() <= units)
        return text.toString();
    if (units <= 0)
        return {};
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    // The last boundary at or before `units`: the start of the character that holds that unit.
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), units);
    // With boundaries 0, 1, 3, 4 and a limit of 2, the search finds 3 and the step back gives 1.
    return text.left(*std::prev(after)).toString();
}

QString trailingUtf16(QStringView text, qsizetype units)
{
    if (text.size() <= units)
        return text.toString();
    if (units <= 0)
        return {};
    const qsizetype start = text.size() - units;
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    // With the same boundaries and 2 units, `start` is 2 and the cut moves on to 3.
    const auto boundary = std::lower_bound(boundaries.begin(), boundaries.end(), start);
    return text.mid(*boundary).toString();
}

QString withoutAngleBrackets(QStringView text)
{
    QString result = text.toString();
    result.remove(u'<');
    result.remove(u'>');
    return result;
}

} // namespace zindle
