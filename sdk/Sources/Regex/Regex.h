#pragma once
// The SDK's regular expressions, a face on Support/Text's ICU patterns: compiled patterns, matches with their
// capture groups as code-point positions in the searched text or as UTF-16 offsets, and whole and prefix matches.
// Patterns, matches and their compiled expressions are immutable and may be shared between threads.

#include "Support/Text/Pattern.h"

#include <QString>

#include <optional>
#include <vector>

namespace kvt {

// Half-open offsets into a text.
struct TextRange
{
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const TextRange&) const = default;
};

template <class Offsets>
struct BasicMatch
{
    struct Capture
    {
        std::optional<TextRange> range; // both absent for a group that did not take part
        std::optional<QString> substring;
    };

    std::vector<Capture> captures; // [0] is the whole match

    std::optional<TextRange> range() const { return captures[0].range; }
    std::optional<QString> substring() const { return captures[0].substring; }
    qsizetype count() const { return qsizetype(captures.size()); }
    // The capture at `index`, or an empty one when there is none.
    Capture operator[](qsizetype index) const
    {
        return index >= 0 && index < count() ? captures[size_t(index)] : Capture{};
    }
};

struct UTF16Offsets;
struct CodePointOffsets;
using UTF16Match = BasicMatch<UTF16Offsets>;

// Positions count code points, so a character outside the Basic Multilingual Plane counts as one.
struct Match : BasicMatch<CodePointOffsets>
{
    UTF16Match utf16Offsets(const QString& text) const;
};

// The compiled expression and the matching it does over UTF-16 ranges.
struct RegexEngine
{
    zindle::Pattern regex;
    // The capture ranges of the first match, or of every match.
    std::vector<std::vector<std::optional<TextRange>>> matches(const QString& text, bool firstOnly) const;
};

class Pattern
{
public:
    // Throws zindle::Failure when the text is not a valid expression.
    explicit Pattern(const QString& pattern);

    const QString& pattern() const { return pattern_; }
    bool caseInsensitive() const { return caseInsensitive_; }
    const RegexEngine& engine() const { return engine_; }

    // The same expression with case ignored or not; this pattern unchanged when that does not compile.
    Pattern ignoresCase(bool ignore) const;

    std::optional<Match> firstMatch(const QString& text) const;
    std::vector<Match> matches(const QString& text) const;
    // A match that spans the whole text (a final line break is not left out).
    std::optional<Match> wholeMatch(const QString& text) const;
    std::optional<Match> prefixMatch(const QString& text) const;
    bool contains(const QString& text) const { return firstMatch(text).has_value(); }
    std::optional<UTF16Match> firstUTF16Match(const QString& text) const;
    std::vector<UTF16Match> utf16Matches(const QString& text) const;

private:
    Pattern(QString pattern, bool caseInsensitive, RegexEngine engine);
    std::optional<Match> anchoredMatch(const QString& text, const QString& anchored) const;

    QString pattern_;
    bool caseInsensitive_ = false;
    RegexEngine engine_;
};

// Compiles `pattern`, then again ignoring case when asked; a failed second compilation keeps the first.
Pattern regex(const QString& pattern, bool ignoresCase = false);
// For expressions written into the code: one that does not compile is a defect, and stops the program.
Pattern rx(const QString& pattern, bool ci = false);

// The same operations with the text first.
std::optional<Match> firstMatch(const QString& text, const Pattern& pattern);
std::vector<Match> matches(const QString& text, const Pattern& pattern);
std::optional<Match> wholeMatch(const QString& text, const Pattern& pattern);
std::optional<Match> prefixMatch(const QString& text, const Pattern& pattern);
bool contains(const QString& text, const Pattern& pattern);

} // namespace kvt
