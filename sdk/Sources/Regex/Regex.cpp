/*
 * Searches texts with ICU patterns and reports what it finds as matches with code-point positions.
 * RegexEngine works in UTF-16 offsets, matchOf turns these into code points and cuts out the
 * substrings, and Match::utf16Offsets turns them back for callers that index a QString. firstMatch
 * and matches reuse the expression compiled with the Pattern, while wholeMatch and prefixMatch
 * compile an anchored variant on every call.
 */
#include "Regex/Regex.h"

namespace kvt {
namespace {

unsigned optionsFor(bool caseInsensitive)
{
    return caseInsensitive ? zindle::Pattern::caseInsensitive : 0u;
}

// The code-point position of a UTF-16 offset, and back.
qsizetype codePointsBefore(const QString& text, qsizetype utf16)
{
    // `utf16` must not exceed the text's size, as the loop indexes up to it unchecked. A low
    // surrogate right after a high one belongs to a character already counted; a lone surrogate
    // counts as one. For "a", an emoji of two units and "b", offset 3 gives 2.
    qsizetype count = 0;
    for (qsizetype i = 0; i < utf16; ++i) {
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

qsizetype utf16Before(const QString& text, qsizetype codePoints)
{
    qsizetype i = 0;
    // Steps over a surrogate pair as one, so position 2 of that same text gives 1 + 2 = 3. A
    // position past the end yields the text's size.
    for (qsizetype seen = 0; seen < codePoints && i < text.size(); ++seen)
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    return i;
}

// `groups` must hold UTF-16 offsets into this very `text`. Each position is counted from the start
// of the text, so the cost grows with the text's length for each group.
Match matchOf(const QString& text, const std::vector<std::optional<TextRange>>& groups)
{
    Match match;
    for (const auto& group : groups) {
        if (!group) {
            // The empty capture keeps the later groups at their own numbers.
            match.captures.push_back({});
            continue;
        }
        match.captures.push_back({TextRange{codePointsBefore(text, group->start), codePointsBefore(text, group->end)},
            text.mid(group->start, group->end - group->start)});
    }
    return match;
}

} // namespace

std::vector<std::vector<std::optional<TextRange>>> RegexEngine::matches(const QString& text, bool firstOnly) const
{
    std::vector<zindle::PatternMatch> found;
    if (firstOnly) {
        if (auto first = regex.firstMatch(text))
            found.push_back(std::move(*first));
    } else {
        found = regex.allMatches(text);
    }
    std::vector<std::vector<std::optional<TextRange>>> result;
    for (const zindle::PatternMatch& match : found) {
        std::vector<std::optional<TextRange>> groups;
        for (const auto& group : match.groups) {
            // A group that matched nothing but took part keeps a range with equal ends, which sets
            // it apart from an absent one.
            groups.push_back(group.matched() ? std::optional(TextRange{group.start, group.end}) : std::nullopt);
        }
        result.push_back(std::move(groups));
    }
    return result;
}

// `text` must be the text the match came from, because the positions are recounted in it; the
// substrings are copied as they are.
UTF16Match Match::utf16Offsets(const QString& text) const
{
    UTF16Match converted;
    for (const Capture& capture : captures) {
        if (!capture.range) {
            converted.captures.push_back({});
            continue;
        }
        converted.captures.push_back(
            {TextRange{utf16Before(text, capture.range->start), utf16Before(text, capture.range->end)},
                capture.substring});
    }
    return converted;
}

Pattern::Pattern(const QString& pattern) : Pattern(pattern, false, RegexEngine{zindle::Pattern(pattern)})
{}

// Callers must pass an engine compiled from `pattern` with the same case setting, since
// anchoredMatch compiles again from these two fields.
Pattern::Pattern(QString pattern, bool caseInsensitive, RegexEngine engine)
    : pattern_(std::move(pattern)), caseInsensitive_(caseInsensitive), engine_(std::move(engine))
{}

Pattern Pattern::ignoresCase(bool ignore) const
{
    try {
        return Pattern(pattern_, ignore, RegexEngine{zindle::Pattern(pattern_, optionsFor(ignore))});
    } catch (const zindle::Failure&) {
        // The copy also keeps its old case flag, so caseInsensitive() still agrees with the
        // engine.
        return *this;
    }
}

std::optional<Match> Pattern::firstMatch(const QString& text) const
{
    const auto found = engine_.matches(text, true);
    if (found.empty())
        return std::nullopt;
    return matchOf(text, found.front());
}

std::vector<Match> Pattern::matches(const QString& text) const
{
    std::vector<Match> result;
    for (const auto& groups : engine_.matches(text, false))
        result.push_back(matchOf(text, groups));
    return result;
}

// Runs an ordinary search, so the anchors inside `anchored` are what pin the match. A wrapped
// expression that does not compile counts as no match.
std::optional<Match> Pattern::anchoredMatch(const QString& text, const QString& anchored) const
{
    try {
        const RegexEngine engine{zindle::Pattern(anchored, optionsFor(caseInsensitive_))};
        const auto found = engine.matches(text, true);
        if (found.empty())
            return std::nullopt;
        return matchOf(text, found.front());
    } catch (const zindle::Failure&) {
        return std::nullopt;
    }
}

std::optional<Match> Pattern::wholeMatch(const QString& text) const
{
    // The group makes the anchors hold for every alternative: without it "a|b" would become
    // "^a|b$". It does not capture, so the pattern's own groups keep their numbers. For the
    // pattern "a" and the text "a" plus a line break, the match ends at 1 while the text counts 2,
    // so it is refused below.
    auto match = anchoredMatch(text, QStringLiteral("^(?:") + pattern_ + QStringLiteral(")$"));
    // "$" also matches before a final line break, which a whole match must not leave out.
    if (match && match->range()->end != codePointsBefore(text, text.size()))
        return std::nullopt;
    return match;
}

std::optional<Match> Pattern::prefixMatch(const QString& text) const
{
    // With no end anchor the match may stop anywhere, even at once: "a*" gives an empty match on
    // "b".
    return anchoredMatch(text, QStringLiteral("^(?:") + pattern_ + QLatin1Char(')'));
}

std::optional<UTF16Match> Pattern::firstUTF16Match(const QString& text) const
{
    const auto match = firstMatch(text);
    return match ? std::optional(match->utf16Offsets(text)) : std::nullopt;
}

std::vector<UTF16Match> Pattern::utf16Matches(const QString& text) const
{
    std::vector<UTF16Match> result;
    for (const Match& match : matches(text))
        result.push_back(match.utf16Offsets(text));
    return result;
}

Pattern regex(const QString& pattern, bool ignoresCase)
{
    // Compiled with case respected first, so an invalid expression throws here even when case is
    // to be ignored.
    Pattern compiled(pattern);
    return ignoresCase ? compiled.ignoresCase(true) : compiled;
}

Pattern rx(const QString& pattern, bool ci)
{
    try {
        return regex(pattern, ci);
    } catch (const zindle::Failure& failure) {
        // qFatal does not return, which is why this branch needs no value.
        qFatal("Invalid built-in pattern %s: %s", qPrintable(pattern), failure.what());
    }
}

std::optional<Match> firstMatch(const QString& text, const Pattern& pattern)
{
    return pattern.firstMatch(text);
}

std::vector<Match> matches(const QString& text, const Pattern& pattern)
{
    return pattern.matches(text);
}

std::optional<Match> wholeMatch(const QString& text, const Pattern& pattern)
{
    return pattern.wholeMatch(text);
}

std::optional<Match> prefixMatch(const QString& text, const Pattern& pattern)
{
    return pattern.prefixMatch(text);
}

bool contains(const QString& text, const Pattern& pattern)
{
    return pattern.contains(text);
}

} // namespace kvt
