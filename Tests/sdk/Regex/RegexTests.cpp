/*
 * Pins down how the regex wrapper reports captures, anchoring, letter case and positions, and how
 * it fails on a broken pattern, with a short check of NFKC normalisation at the end.
 */
#include "Regex/Regex.h"
#include "TextNormalization/Normalization.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(Regex, CapturesOfGroupsThatDidNotTakePartAreEmpty)
{
    const auto match = Pattern(QStringLiteral("(a)|(b)")).firstMatch(QStringLiteral("b"));
    ASSERT_TRUE(match);
    // The count includes the whole match at index 0. Indexes past either end, 3 and -1 here, give
    // an empty capture instead of failing.
    EXPECT_EQ(match->count(), 3);
    EXPECT_FALSE((*match)[1].range);
    EXPECT_FALSE((*match)[1].substring);
    EXPECT_EQ((*match)[2].substring, QStringLiteral("b"));
    EXPECT_FALSE((*match)[3].range);
    EXPECT_FALSE((*match)[-1].substring);
    const auto empty = Pattern(QString()).firstMatch(QStringLiteral("xyz"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->range(), (TextRange{0, 0}));
}

TEST(Regex, WholeAndPrefixMatches)
{
    const Pattern abc(QStringLiteral("abc"));
    EXPECT_TRUE(abc.wholeMatch(QStringLiteral("abc")));
    // The trailing newline matters: an anchor such as $ would accept "abc\n", a whole match must
    // not.
    for (const char* text : {"abcd", "xabc", "abc\n"})
        EXPECT_FALSE(abc.wholeMatch(QLatin1String(text))) << text;
    EXPECT_TRUE(abc.prefixMatch(QStringLiteral("abcd")));
    EXPECT_FALSE(abc.prefixMatch(QStringLiteral("xabc")));

    // ignoresCase returns a pattern to use and can be turned back off, as the last check on it
    // shows.
    const Pattern insensitive = abc.ignoresCase(true);
    EXPECT_TRUE(insensitive.caseInsensitive());
    EXPECT_TRUE(insensitive.contains(QStringLiteral("ABC")));
    EXPECT_TRUE(insensitive.wholeMatch(QStringLiteral("ABC")));
    EXPECT_FALSE(insensitive.ignoresCase(false).contains(QStringLiteral("ABC")));
    EXPECT_TRUE(regex(QStringLiteral("abc"), true).contains(QStringLiteral("aBc")));
}

TEST(Regex, PositionsCountCodePointsAndUtf16OffsetsCountUnits)
{
    // The emoji is one code point but two UTF-16 units, so the first "cat" is 2 to 5 in code
    // points and 3 to 6 in units. The second starts at unit 7.
    const QString text = QStringLiteral("\U0001F600 cat cat");
    const Pattern cat(QStringLiteral("c(a)t"));
    const auto match = cat.firstMatch(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->range(), (TextRange{2, 5}));
    EXPECT_EQ(match->utf16Offsets(text).range(), (TextRange{3, 6}));
    EXPECT_EQ(cat.firstUTF16Match(text)->captures[1].range, (TextRange{4, 5}));
    EXPECT_EQ(cat.matches(text).size(), 2u);
    EXPECT_EQ(cat.utf16Matches(text)[1].range(), (TextRange{7, 10}));
}

TEST(Regex, InvalidPatternsThrow)
{
    EXPECT_THROW(regex(QStringLiteral("(ab")), zindle::Failure);
    EXPECT_THROW(Pattern(QStringLiteral("(ab")), zindle::Failure);
}

TEST(TextNormalization, NFKC)
{
    // The compatibility form splits the fi ligature into two letters and turns a fullwidth digit
    // into the plain one.
    EXPECT_EQ(nfkc(QStringLiteral("\uFB01")), QStringLiteral("fi"));
    EXPECT_EQ(nfkc(QStringLiteral("\uFF11")), QStringLiteral("1"));
}

} // namespace
} // namespace kvt
