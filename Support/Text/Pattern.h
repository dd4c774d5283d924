#pragma once
// Regular expressions with ICU's semantics, the only kind both programs use (Qt's and the standard library's differ
// in script classes, word boundaries and case folding). A Pattern is compiled once, immutable, and safe to share
// between threads; build the fixed ones as function-local statics. Offsets are UTF-16 indexes into the QString,
// and a match views the text it was found in, which must outlive it.

#include "Support/Async/Failure.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zindle {

struct PatternMatch
{
    struct Range
    {
        qsizetype start = -1; // -1 when the group did not take part
        qsizetype end = -1;
        bool matched() const { return start >= 0; }
    };

    QString subject; // shared with the caller's string, so a match stays valid however long it is kept
    std::vector<Range> groups; // [0] is the whole match

    qsizetype start() const { return groups[0].start; }
    qsizetype end() const { return groups[0].end; }
    // The text of a group; empty when it did not take part.
    QString captured(size_t group = 0) const;
    QString captured(const QString& name) const;
    bool matched(size_t group) const { return group < groups.size() && groups[group].matched(); }

    std::vector<QString> names; // group names, indexed like groups; empty for unnamed ones
};

class Pattern
{
public:
    enum Option : unsigned {
        caseInsensitive = 1u << 0,
        multiline = 1u << 1, // ^ and $ at line ends
        dotMatchesAll = 1u << 2,
        unicodeWordBoundaries = 1u << 3,
    };

    // Throws Failure for an invalid expression: a pattern is part of the program, so this is a defect.
    explicit Pattern(const QString& expression, unsigned options = 0);
    ~Pattern();
    Pattern(const Pattern&);
    Pattern& operator=(const Pattern&);

    bool matchesWhole(QStringView text) const;
    bool isFoundIn(QStringView text) const;
    // Matches own a shared copy of their subject: taken for free from a QString, copied once from a view.
    std::optional<PatternMatch> firstMatch(const QString& text, qsizetype from = 0) const;
    std::optional<PatternMatch> firstMatch(QStringView text, qsizetype from = 0) const;
    std::vector<PatternMatch> allMatches(const QString& text) const;
    std::vector<PatternMatch> allMatches(QStringView text) const;

    // Replaces every match. In `replacement`, $1 and ${name} stand for groups and \$ for a dollar sign.
    QString replaceAll(QStringView text, const QString& replacement) const;
    QString replaceFirst(QStringView text, const QString& replacement) const;
    // Replaces every match by what `produce` returns for it, taken literally.
    QString replaceAll(QStringView text, const std::function<QString(const PatternMatch&)>& produce) const;

    QStringList split(QStringView text) const;

    const QString& expression() const { return expression_; }

    // `literal` as an expression that matches exactly it.
    static QString escaped(QStringView literal);
    // `literal` as a replacement that inserts exactly it, with no group references.
    static QString escapedReplacement(QStringView literal);

private:
    struct Compiled;
    QString expression_;
    std::shared_ptr<const Compiled> compiled_;
};

} // namespace zindle
