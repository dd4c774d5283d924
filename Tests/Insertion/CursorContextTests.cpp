/*
 * Checks what CursorContext keeps of the text before a caret: `before` takes a text, a caret
 * position and a limit in UTF-16 units, and `trimmed` tidies a piece that is already cut. Several
 * limits are written as size minus start, so that the cut falls on a chosen unit. An empty
 * optional means there is no usable context.
 */
#include "Insertion/CursorContext.h"

#include <gtest/gtest.h>

using namespace zindle;

namespace {

QString repeated(const QString& piece, qsizetype units)
{
    QString text;
    while (text.size() < units)
        text += piece;
    return text.left(units);
}

} // namespace

TEST(CursorContext, TakesTheLastHundredUnitsWithoutSplittingACharacter)
{
    // 199 units and one space make 200, so the last 100 units begin exactly at a word and nothing
    // is dropped.
    const QString prose = repeated(QStringLiteral("lorem ipsum "), 199) + QStringLiteral(" ") +
        repeated(QStringLiteral("dolor sit "), 100);
    EXPECT_EQ(CursorContext::before(prose, prose.size(), 100), prose.right(100));

    // An emoji whose second half is unit 200: the context starts after it.
    const QString withEmoji =
        repeated(QStringLiteral("a b "), 199) + QStringLiteral("😀") + QStringLiteral(" next words");
    ASSERT_EQ(withEmoji.at(200).isLowSurrogate(), true);
    EXPECT_EQ(CursorContext::before(withEmoji, withEmoji.size(), withEmoji.size() - 200), QStringLiteral("next words"));
}

TEST(CursorContext, DropsAWordCutInHalfAndKeepsTrailingLineBreaks)
{
    const QString text = QStringLiteral("xxxxxxxxxxsplitword and the rest");
    // The cut falls at unit 12, two letters into "splitword", so the remaining "litword" goes too.
    EXPECT_EQ(CursorContext::before(text, text.size(), text.size() - 12), QStringLiteral("and the rest"));
    EXPECT_EQ(CursorContext::before(QStringLiteral("onelongwordwithoutspaces"), 24, 10), std::nullopt);
    EXPECT_EQ(CursorContext::trimmed(QStringLiteral("Thanks,\r\n"), false), QStringLiteral("Thanks,\n"));
    EXPECT_EQ(CursorContext::trimmed(QStringLiteral("a\tb\u2028c<b>\uFFFC"), false), QStringLiteral("a b cb "));
    EXPECT_EQ(CursorContext::trimmed(QStringLiteral("  ... !"), false), std::nullopt);
    EXPECT_EQ(CursorContext::before(QStringLiteral("abc"), 0, 100), std::nullopt);
    // The caret at 4 lies past the end of a text of 3 units.
    EXPECT_EQ(CursorContext::before(QStringLiteral("abc"), 4, 100), std::nullopt);
    EXPECT_EQ(CursorContext::trimmed(repeated(QStringLiteral("word "), 200), false)->size(), 120);
}
