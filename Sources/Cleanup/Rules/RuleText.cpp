/*
 * Supplies the quotation, matching and character tests on which the other rules build. Quoted
 * ranges and matches are half-open UTF-16 ranges into one given text, so they may be compared only
 * when both come from that same text.
 */
#include "Cleanup/Rules/RuleText.h"

#include <QChar>

using namespace Qt::StringLiterals;

namespace zindle::RuleText {

std::vector<Range> quotedRanges(QStringView text)
{
    // Ranges include the quotation marks themselves. An opening mark without a partner gives no
    // range, and a straight single quotation cannot cross a line break.
    static const Pattern quoted(uR"re("[^"]*"|“[^”]*”|‘[^’]*’|(?<![\p{L}])'[^'\n]+'(?![\p{L}]))re"_s);
    std::vector<Range> ranges;
    for (const PatternMatch& match : quoted.allMatches(text))
        ranges.push_back(match.groups[0]);
    return ranges;
}

bool overlaps(const std::vector<Range>& ranges, qsizetype start, qsizetype end)
{
    for (const Range& range : ranges) {
        // Ranges that merely touch do not overlap: a quotation at [3, 8) leaves a match at [8, 10)
        // free.
        if (start < range.end && range.start < end)
            return true;
    }
    return false;
}

bool overlaps(const std::vector<Range>& ranges, const PatternMatch& match)
{
    return overlaps(ranges, match.start(), match.end());
}

QString replaceOutsideQuotes(
    const Pattern& pattern, QStringView text, const std::function<std::optional<QString>(const PatternMatch&)>& produce)
{
    const std::vector<Range> quoted = quotedRanges(text);
    const std::vector<PatternMatch> matches = pattern.allMatches(text);
    QString result = text.toString();
    // Matches and quotations are measured on the unedited text and only `result` changes.
    // `produce` is therefore called for the last match first, which matters if it keeps state.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        if (overlaps(quoted, *match))
            continue;
        if (std::optional<QString> replacement = produce(*match))
            result.replace(match->start(), match->end() - match->start(), *replacement);
    }
    return result;
}

std::optional<QStringList> captures(const Pattern& pattern, QStringView text)
{
    const std::optional<PatternMatch> match = pattern.firstMatch(text);
    if (!match)
        return std::nullopt;
    QStringList groups;
    // Group 0, the whole match, is skipped, so index 0 of the list is group 1 of the pattern.
    for (size_t group = 1; group < match->groups.size(); ++group)
        groups.append(match->captured(group));
    return groups;
}

QString expand(const QString& replacement, const PatternMatch& match)
{
    QString result;
    for (qsizetype index = 0; index < replacement.size(); ++index) {
        const QChar character = replacement[index];
        // Only one digit is read: "$12" means group 1 followed by a literal "2". A "$" without a
        // digit after it is copied.
        if (character == u'$' && index + 1 < replacement.size() && replacement[index + 1].isDigit()) {
            result += match.captured(size_t(replacement[index + 1].digitValue()));
            ++index;
        } else {
            result += character;
        }
    }
    return result;
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    // The result is a view into the caller's text, not a copy, so that text must stay alive.
    const auto isSpaceOrTab = [](QChar character) { return character == u' ' || character == u'\t'; };
    while (!text.isEmpty() && isSpaceOrTab(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpaceOrTab(text.back()))
        text.chop(1);
    return text;
}

bool isLetterOrDigit(char32_t scalar)
{
    return QChar::isLetterOrNumber(scalar);
}

bool containsLetterOrDigit(QStringView text)
{
    // Going by scalars keeps a letter outside the basic plane whole; its two UTF-16 halves are not
    // letters by themselves.
    for (char32_t scalar : text.toUcs4()) {
        if (isLetterOrDigit(scalar))
            return true;
    }
    return false;
}

bool containsLetter(QStringView text)
{
    for (char32_t scalar : text.toUcs4()) {
        if (QChar::isLetter(scalar))
            return true;
    }
    return false;
}

} // namespace zindle::RuleText
