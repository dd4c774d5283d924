/*
 * Exercises the regular expression wrapper: replacing, escaping, groups, splitting, errors and
 * sharing between threads. A Pattern is compiled once from an expression and options, then applied
 * to texts; its matches are values that can be read after the text they came from is gone.
 * Replacement strings have a syntax of their own, with $ and backslash as special characters,
 * whereas text returned by a callback is inserted as it is. Positions are in UTF-16 units.
 */
#include "Support/Text/Pattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zindle;

namespace {

struct ReplaceCase
{
    const char16_t* expression;
    unsigned options;
    const char16_t* text;
    // In replacement syntax: $1 or ${name} inserts a group, $0 the whole match, and a backslash
    // makes the next character literal.
    const char16_t* replacement;
    const char16_t* expected;
};

class PatternReplaces : public ::testing::TestWithParam<ReplaceCase>
{};

TEST_P(PatternReplaces, EveryMatch)
{
    const ReplaceCase& c = GetParam();
    const Pattern pattern(QString::fromUtf16(c.expression), c.options);
    EXPECT_EQ(pattern.replaceAll(QString::fromUtf16(c.text), QString::fromUtf16(c.replacement)),
        QString::fromUtf16(c.expected));
}

// In "\$$0.00" the first dollar is escaped and $0 inserts the match, so "5" becomes "$5.00". "x*"
// matches the empty string before a, before b and at the end of "ab", hence three dashes.
INSTANTIATE_TEST_SUITE_P(Cases, PatternReplaces,
    ::testing::Values(
        // Script classes name the script itself: shared punctuation such as "，" and "。" is not Han.
        ReplaceCase{u"\\p{Han}+", 0, u"我们，走吧。ok", u"<$0>", u"<我们>，<走吧>。ok"},
        ReplaceCase{u"\\p{Hiragana}", 0, u"ひら カナ", u"_", u"__ カナ"},
        ReplaceCase{u"colou?r", Pattern::caseInsensitive, u"Colour COLOR color", u"hue", u"hue hue hue"},
        // Case folding matches "ß" against "SS" and the Greek final sigma against its capital.
        ReplaceCase{u"strasse", Pattern::caseInsensitive, u"Straße", u"road", u"road"},
        ReplaceCase{u"σοφοσ", Pattern::caseInsensitive, u"ΣΟΦΟΣ", u"wise", u"wise"},
        ReplaceCase{u"(\\w+)@(\\w+)", 0, u"ann@home", u"$2 of $1", u"home of ann"},
        ReplaceCase{u"(?<first>\\w+) (?<last>\\w+)", 0, u"Ada Lovelace", u"${last}, ${first}", u"Lovelace, Ada"},
        ReplaceCase{u"\\d+", 0, u"costs 5", u"\\$$0.00", u"costs $5.00"},
        ReplaceCase{u"x", 0, u"axb", u"\\\\", u"a\\b"},
        ReplaceCase{u"^", Pattern::multiline, u"one\ntwo", u"> ", u"> one\n> two"},
        ReplaceCase{u"a.c", Pattern::dotMatchesAll, u"a\nc", u"-", u"-"},
        ReplaceCase{u"a.c", 0, u"a\nc", u"-", u"a\nc"}, ReplaceCase{u"x*", 0, u"ab", u"-", u"-a-b-"}));

TEST(Pattern, EscapedLiteralsMatchExactlyThemselves)
{
    // Chosen to break simple escaping: "\E" would end a \Q...\E quotation early, and "$5" or a
    // backslash would have a meaning in a replacement.
    for (const QString& literal : {QStringLiteral("$5.00 (net) [a-z]*"), QStringLiteral("C:\\path\\E\\Q"),
             QStringLiteral("a|b^$?+{2}"), QStringLiteral("naïve 東京 #tag")}) {
        const Pattern pattern(Pattern::escaped(literal));
        EXPECT_TRUE(pattern.matchesWhole(literal)) << literal.toStdString();
        const QString inserted = QStringLiteral("[") + literal + QStringLiteral("]");
        EXPECT_EQ(Pattern(QStringLiteral("X")).replaceAll(QStringLiteral("aXb"), Pattern::escapedReplacement(inserted)),
            QStringLiteral("a") + inserted + QStringLiteral("b"));
    }
    // The escaped dot stands for a dot only and no longer for any character.
    EXPECT_FALSE(Pattern(Pattern::escaped(u"a.c")).isFoundIn(u"abc"));
}

TEST(Pattern, MatchesReportGroupsByNumberAndName)
{
    // The number is optional, so the second match, "plain" at 7 to 12, leaves group 2 unused. Such
    // a group reports matched as false and captures an empty string; an unknown name also gives an
    // empty string and no exception.
    const Pattern pattern(QStringLiteral("(?<word>\\w+)(?:-(\\d+))?"));
    const QString text = QStringLiteral("née-12 plain");
    const auto matches = pattern.allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].captured(), QStringLiteral("née-12"));
    EXPECT_EQ(matches[0].captured(QStringLiteral("word")), QStringLiteral("née"));
    EXPECT_EQ(matches[0].captured(2), QStringLiteral("12"));
    EXPECT_EQ(matches[1].start(), 7);
    EXPECT_EQ(matches[1].end(), 12);
    EXPECT_FALSE(matches[1].matched(2));
    EXPECT_EQ(matches[1].captured(2), QString());
    EXPECT_EQ(matches[1].captured(QStringLiteral("absent")), QString());

    // The search starts inside "née-12", at the "1", so only "12" is left of that word.
    const auto later = pattern.firstMatch(text, 4);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->captured(), QStringLiteral("12"));
    // A start beyond the end finds nothing and does not throw.
    EXPECT_FALSE(pattern.firstMatch(text, text.size() + 1));
}

TEST(Pattern, LookBehindIsNoGroupName)
{
    // Look-behinds open with "(?<" just as named groups do, so a search for names must not take
    // them for one. In names the index is the group's number; entry 0 is the whole match and has
    // no name.
    const Pattern pattern(QStringLiteral("(?<=\\$)(?<amount>\\d+)(?<!0)"));
    const auto match = pattern.firstMatch(u"pay $25 now");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->captured(QStringLiteral("amount")), QStringLiteral("25"));
    EXPECT_EQ(match->names, (std::vector<QString>{QString(), QStringLiteral("amount")}));
}

TEST(Pattern, ReplacementsFromCodeSeeEachMatchAndAreTakenLiterally)
{
    const Pattern pattern(QStringLiteral("\\d+"));
    // Read as replacement syntax, "$1\" would name a group the expression lacks. The digit is the
    // match's length: 1 for "1", 2 for "22".
    const QString replaced = pattern.replaceAll(QStringLiteral("1 and 22"), [](const PatternMatch& match) {
        return QStringLiteral("$") + QString::number(match.captured().size()) + QStringLiteral("\\");
    });
    EXPECT_EQ(replaced, QStringLiteral("$1\\ and $2\\"));
    EXPECT_EQ(pattern.replaceFirst(QStringLiteral("1 and 22"), QStringLiteral("#")), QStringLiteral("# and 22"));
}

TEST(Pattern, WordBoundariesFollowUnicodeWhenAsked)
{
    // Default boundaries stop at the apostrophe; Unicode's word rules keep "don't" whole.
    EXPECT_EQ(Pattern(QStringLiteral("\\b\\w+\\b")).allMatches(u"don't").size(), 2u);
    // The lazy ".+?" stops at the first boundary it reaches, so getting "don't" back shows there
    // is none at the apostrophe.
    const Pattern unicode(QStringLiteral("\\b.+?\\b"), Pattern::unicodeWordBoundaries);
    const auto words = unicode.allMatches(u"don't");
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0].captured(), QStringLiteral("don't"));
}

TEST(Pattern, SplitsAroundSeparatorsKeepingEmptyPieces)
{
    // Two commas in a row and the one at the end each leave an empty piece.
    EXPECT_EQ(Pattern(QStringLiteral(",\\s*")).split(u"a, b,,c,"),
        (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c"), QString()}));
    // These separators have no width, so no letters are lost, and the match before the first "C"
    // adds no empty piece in front.
    EXPECT_EQ(Pattern(QStringLiteral("(?=[A-Z])")).split(u"CamelCaseWord"),
        (QStringList{QStringLiteral("Camel"), QStringLiteral("Case"), QStringLiteral("Word")}));
    // Empty text gives one empty piece, not an empty list.
    EXPECT_EQ(Pattern(QStringLiteral(",")).split(u""), QStringList{QString()});
}

TEST(Pattern, InvalidExpressionsAndReplacementsFail)
{
    EXPECT_THROW(Pattern(QStringLiteral("(unclosed")), Failure);
    // The expression is fine here; the replacement fails when applied, because there is no group
    // 9.
    EXPECT_THROW(Pattern(QStringLiteral("a")).replaceAll(u"a", QStringLiteral("$9")), Failure);
}

TEST(Pattern, CopiesShareTheCompiledFormAcrossThreads)
{
    const Pattern original(QStringLiteral("\\p{L}+"), Pattern::caseInsensitive);
    // Copy construction and assignment are both exercised, and the threads then all work on this
    // one copy.
    Pattern copy = original;
    copy = original;
    EXPECT_EQ(copy.expression(), original.expression());
    std::vector<std::thread> threads;
    // All threads add to it, so it has to be atomic: 4 threads, 200 rounds and 3 words make 2400.
    std::atomic<int> found = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                found += int(copy.allMatches(u"alpha beta gamma").size());
        });
    }
    // The threads use copy and found by reference, so they must end before these locals do.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(found, 4 * 200 * 3);
}

} // namespace

TEST(PatternOwnership, AMatchOutlivesTheTemporaryItWasFoundIn)
{
    const Pattern word(QStringLiteral("\\w+"));
    // The upper-case string lives only until the end of this statement, so the matches must hold
    // their own text to be readable below.
    const auto matches = word.allMatches(QString(QStringLiteral("alpha beta")).toUpper());
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[1].captured(), QStringLiteral("BETA"));
    // Only the part from "delta" on is searched, through a view that is itself a temporary.
    const auto first = word.firstMatch(QStringView(u"gamma delta").sliced(6));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->captured(), QStringLiteral("delta"));
}
