/*
 * Runs regular expressions over Qt strings with ICU, whose UTF-16 offsets are Qt's own, so no
 * offset needs converting. The Pattern constructor compiles the expression and works out its group
 * names once. The searching, replacing and splitting methods then build a local Scan, which holds
 * the matcher and its moving position, so calls share only the compiled pattern. A PatternMatch
 * carries the subject, offsets and names, and so outlives the Scan it came from. A bad expression
 * or replacement throws Failure, while an ICU error during a search reads as no match.
 */
#include "Support/Text/Pattern.h"

#include "Support/Text/IcuBridge.h"

#include <unicode/regex.h>

namespace zindle {

using detail::fromIcu;
using detail::icuAlias;

namespace {

struct CompiledPattern
{
    std::unique_ptr<icu::RegexPattern> pattern;
    // A group without a name has an empty string here, as [0] does.
    std::vector<QString> names; // by group number, [0] for the whole match
};

// Options are bits that may be combined; a bit not tested here has no effect.
uint32_t icuFlags(unsigned options)
{
    uint32_t flags = 0;
    if (options & Pattern::caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Pattern::multiline)
        flags |= UREGEX_MULTILINE;
    if (options & Pattern::dotMatchesAll)
        flags |= UREGEX_DOTALL;
    if (options & Pattern::unicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

// ASCII only, unlike QChar::isLetter, because ICU group names take nothing else.
bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlphanumeric(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

// ICU compiles named groups but cannot list them, so candidates "(?<name>" are read from the expression and kept
// only where the compiled pattern knows the name; a look-behind "(?<=" or "(?<!" never qualifies.
std::vector<QString> groupNames(const QString& expression, const icu::RegexPattern& pattern, size_t groupCount)
{
    // One slot more than there are groups, so that group numbers index it directly:
    // "(\d+)(?<unit>[a-z]+)" gives {"", "", "unit"}.
    std::vector<QString> names(groupCount + 1);
    const QLatin1StringView opener("(?<");
    for (qsizetype at = expression.indexOf(opener); at >= 0; at = expression.indexOf(opener, at + 1)) {
        const qsizetype start = at + opener.size();
        qsizetype end = start;
        while (end < expression.size() && isAsciiAlphanumeric(expression[end]))
            ++end;
        // In "(?<=a)" the name is empty, so end == start. The bounds test must come before
        // expression[end] is read.
        if (end == start || !isAsciiLetter(expression[start]) || end == expression.size() || expression[end] != u'>')
            continue;
        const QString name = expression.mid(start, end - start);
        UErrorCode status = U_ZERO_ERROR;
        // Text that only looks like a group, such as the escaped "\(?<name>", gets an error status
        // here and is passed over.
        const int32_t group = pattern.groupNumberFromName(icuAlias(name), status);
        if (U_SUCCESS(status) && group > 0 && size_t(group) <= groupCount)
            names[size_t(group)] = name;
    }
    return names;
}

[[noreturn]] void failReplacement(const QString& replacement, UErrorCode status)
{
    throw Failure(QStringLiteral("The replacement \"%1\" is not valid: %2.")
            .arg(replacement, QString::fromLatin1(u_errorName(status))));
}

// One pass of a pattern over one text. The text must outlive it.
class Scan
{
public:
    // `owner`, when given, holds `text`; matches then share it instead of copying the text once.
    Scan(const CompiledPattern& compiled, QStringView text, const QString* owner = nullptr)
        : compiled_(compiled),
          text_(text),
          subject_(owner ? *owner : QString()),
          input_(icuAlias(text)),
          matcher_(matcherFor(compiled, input_))
    {}
    // The matcher points at this object's input_, so a Scan has to stay where it was built.
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    icu::RegexMatcher& matcher() { return *matcher_; }

    // Goes on from the end of the previous match. After an empty match ICU steps forward, so loops
    // over this end: "a*" in "baa" finds {0,0}, {1,3} and {3,3}.
    bool findNext()
    {
        UErrorCode status = U_ZERO_ERROR;
        return matcher_->find(status) && U_SUCCESS(status);
    }

    // Restarts the matcher at `from`. The text's length is a valid start, where an empty match can
    // still be found; anything beyond is simply no match.
    bool findFrom(qsizetype from)
    {
        if (from < 0 || from > text_.size())
            return false;
        UErrorCode status = U_ZERO_ERROR;
        return matcher_->find(int64_t(from), status) && U_SUCCESS(status);
    }

    // The match that findNext or findFrom just found.
    PatternMatch current() const
    {
        // Without an owner the text is copied at the first match and shared by later ones, so a
        // search that finds nothing copies nothing.
        if (subject_.isNull())
            subject_ = text_.toString();
        PatternMatch match{.subject = subject_, .groups = {}, .names = compiled_.names};
        const int32_t groups = matcher_->groupCount();
        match.groups.reserve(size_t(groups) + 1);
        for (int32_t group = 0; group <= groups; ++group) {
            UErrorCode status = U_ZERO_ERROR;
            // A group that took no part is stored as {-1, -1}: "(a)|(b)" on "b" gives {0,1},
            // {-1,-1}, {0,1}.
            const int32_t start = matcher_->start(group, status);
            const int32_t end = matcher_->end(group, status);
            match.groups.push_back({start, end});
        }
        return match;
    }

private:
    static std::unique_ptr<icu::RegexMatcher> matcherFor(
        const CompiledPattern& compiled, const icu::UnicodeString& input)
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(compiled.pattern->matcher(input, status));
        if (U_FAILURE(status))
            throw Failure(
                QStringLiteral("Could not prepare a pattern: %1.").arg(QString::fromLatin1(u_errorName(status))));
        return matcher;
    }

    const CompiledPattern& compiled_;
    QStringView text_;
    mutable QString subject_;
    // Must stay declared before matcher_, which is built from it and reads it for as long as it
    // lives.
    icu::UnicodeString input_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

} // namespace

// Lets the helpers above work on CompiledPattern without naming a type nested in Pattern.
struct Pattern::Compiled : CompiledPattern
{};

QString PatternMatch::captured(size_t group) const
{
    if (!matched(group))
        return {};
    return subject.sliced(groups[group].start, groups[group].end - groups[group].start);
}

QString PatternMatch::captured(const QString& name) const
{
    const auto found = std::find(names.begin(), names.end(), name);
    // Unnamed groups are stored as empty names, so without the first test an empty name would find
    // [0] and return the whole match.
    if (name.isEmpty() || found == names.end())
        return {};
    return captured(size_t(found - names.begin()));
}

Pattern::Pattern(const QString& expression, unsigned options) : expression_(expression)
{
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    auto compiled = std::make_shared<Compiled>();
    // This UnicodeString copies the expression, unlike icuAlias, so the compiled pattern does not
    // depend on the caller's string.
    compiled->pattern.reset(
        icu::RegexPattern::compile(icu::UnicodeString(detail::icuChars(expression), int32_t(expression.size())),
            icuFlags(options), where, status));
    if (U_FAILURE(status)) {
        throw Failure(QStringLiteral("The pattern \"%1\" is not valid at offset %2: %3.")
                .arg(expression)
                .arg(where.offset)
                .arg(QString::fromLatin1(u_errorName(status))));
    }
    UErrorCode countStatus = U_ZERO_ERROR;
    // A matcher without input serves only to count the groups; if it cannot be made, every group
    // counts as unnamed.
    const std::unique_ptr<icu::RegexMatcher> counter(compiled->pattern->matcher(countStatus));
    const size_t groups = U_SUCCESS(countStatus) ? size_t(counter->groupCount()) : 0;
    compiled->names = groupNames(expression, *compiled->pattern, groups);
    compiled_ = std::move(compiled);
}

Pattern::~Pattern() = default;
// Copies share one compiled pattern, which is not changed after construction.
Pattern::Pattern(const Pattern&) = default;
Pattern& Pattern::operator=(const Pattern&) = default;

// The match must span the entire text, and ICU tries other alternatives to get there: "a|ab"
// matches the whole of "ab".
bool Pattern::matchesWhole(QStringView text) const
{
    Scan scan(*compiled_, text);
    UErrorCode status = U_ZERO_ERROR;
    return scan.matcher().matches(status) && U_SUCCESS(status);
}

bool Pattern::isFoundIn(QStringView text) const
{
    return Scan(*compiled_, text).findNext();
}

std::optional<PatternMatch> Pattern::firstMatch(const QString& text, qsizetype from) const
{
    Scan scan(*compiled_, text, &text);
    if (!scan.findFrom(from))
        return std::nullopt;
    return scan.current();
}

std::optional<PatternMatch> Pattern::firstMatch(QStringView text, qsizetype from) const
{
    // The temporary may go afterwards, since the match's subject shares its data.
    return firstMatch(text.toString(), from);
}

std::vector<PatternMatch> Pattern::allMatches(QStringView text) const
{
    return allMatches(text.toString());
}

std::vector<PatternMatch> Pattern::allMatches(const QString& text) const
{
    std::vector<PatternMatch> matches;
    Scan scan(*compiled_, text, &text);
    while (scan.findNext())
        matches.push_back(scan.current());
    return matches;
}

// ICU reads "$1", "${name}" and backslash escapes in the replacement, and only when it reaches a
// match, so an invalid one throws only if something matched.
QString Pattern::replaceAll(QStringView text, const QString& replacement) const
{
    Scan scan(*compiled_, text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString replaced = scan.matcher().replaceAll(icuAlias(replacement), status);
    if (U_FAILURE(status))
        failReplacement(replacement, status);
    return fromIcu(replaced);
}

QString Pattern::replaceFirst(QStringView text, const QString& replacement) const
{
    Scan scan(*compiled_, text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString replaced = scan.matcher().replaceFirst(icuAlias(replacement), status);
    if (U_FAILURE(status))
        failReplacement(replacement, status);
    return fromIcu(replaced);
}

// What `produce` returns is inserted as it is; "$" and "\" mean nothing special here.
QString Pattern::replaceAll(QStringView text, const std::function<QString(const PatternMatch&)>& produce) const
{
    QString result;
    // The end of the last match. Each round appends the text between there and the next match,
    // then the produced text.
    qsizetype copied = 0;
    Scan scan(*compiled_, text);
    while (scan.findNext()) {
        const PatternMatch match = scan.current();
        result += text.sliced(copied, match.start() - copied);
        result += produce(match);
        copied = match.end();
    }
    result += text.sliced(copied);
    return result;
}

// Separators with width keep empty pieces: "," splits ",a,,b" into "", "a", "", "b". Empty matches
// inside the text do separate, so an empty pattern splits "abc" into "a", "b", "c".
QStringList Pattern::split(QStringView text) const
{
    QStringList pieces;
    qsizetype pieceStart = 0;
    Scan scan(*compiled_, text);
    while (scan.findNext()) {
        const PatternMatch match = scan.current();
        // An empty match at either end would only add an empty piece that no separator stands for.
        if (match.start() == match.end() && (match.start() == 0 || match.start() == text.size()))
            continue;
        pieces << text.sliced(pieceStart, match.start() - pieceStart).toString();
        pieceStart = match.end();
    }
    // The rest after the last separator, so there is at least one piece: the whole text when
    // nothing matched.
    pieces << text.sliced(pieceStart).toString();
    return pieces;
}

QString Pattern::escaped(QStringView literal)
{
    QString expression;
    // Room for the worst case, in which each character gains a backslash.
    expression.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        // A backslash before any ASCII character other than a letter or digit makes it literal; other characters
        // never mean anything by themselves.
        if (c.unicode() < 0x80 && !isAsciiAlphanumeric(c))
            expression += u'\\';
        expression += c;
    }
    return expression;
}

// For text that replaceAll or replaceFirst must insert literally: "US$5" becomes "US\$5", where a
// bare "$5" would refer to group 5.
QString Pattern::escapedReplacement(QStringView literal)
{
    QString replacement;
    replacement.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        if (c == u'$' || c == u'\\')
            replacement += u'\\';
        replacement += c;
    }
    return replacement;
}

} // namespace zindle
