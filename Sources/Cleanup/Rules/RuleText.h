#pragma once
// The small pieces that every text rule shares: ranges of quoted wording, which no rule rewrites, rewriting matches
// from the last to the first so that earlier offsets stay valid, and the Unicode classes the rules test. Pure
// functions; any thread.

#include "Support/Text/Pattern.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zindle::RuleText {

using Range = PatternMatch::Range;

// The ranges inside straight or curly double quotes, curly single quotes, and straight single quotes that are not
// apostrophes (so "don't" never opens a quotation).
std::vector<Range> quotedRanges(QStringView text);
// Whether [start, end) shares at least one UTF-16 unit with one of the ranges.
bool overlaps(const std::vector<Range>& ranges, qsizetype start, qsizetype end);
bool overlaps(const std::vector<Range>& ranges, const PatternMatch& match);

// Rewrites the matches of `pattern` from the last to the first, leaving those that overlap quoted wording alone.
// `produce` returns the replacement for a match, or nothing to keep it as it stands.
QString replaceOutsideQuotes(const Pattern& pattern, QStringView text,
    const std::function<std::optional<QString>(const PatternMatch&)>& produce);

// The text of groups 1 to n of the first match, a group that took no part giving ""; nothing without a match.
std::optional<QStringList> captures(const Pattern& pattern, QStringView text);

// Expands "$1" and "$2" in `replacement` from the match's groups, inserting their text literally.
QString expand(const QString& replacement, const PatternMatch& match);

// Without spaces and tabs at either end; line breaks and other white space stay.
QStringView trimmedSpacesAndTabs(QStringView text);

bool isLetterOrDigit(char32_t scalar);
bool containsLetterOrDigit(QStringView text);
bool containsLetter(QStringView text);

} // namespace zindle::RuleText
