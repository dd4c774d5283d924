#include "Insertion/CursorContext.h"
#include "Insertion/CursorContinuation.h"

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
    EXPECT_EQ(CursorContext::before(text, text.size(), text.size() - 12), QStringLiteral("and the rest"));
    EXPECT_EQ(CursorContext::before(QStringLiteral("onelongwordwithoutspaces"), 24, 10), std::nullopt);
    EXPECT_EQ(CursorContext::trimmed(QStringLiteral("Thanks,\r\n"), false), QStringLiteral("Thanks,\n"));
    EXPECT_EQ(CursorContext::trimmed(QStringLiteral("a\tb\u2028c<b>\uFFFC"), false), QStringLiteral("a b cb "));
    EXPECT_EQ(CursorContext::trimmed(QStringLiteral("  ... !"), false), std::nullopt);
    EXPECT_EQ(CursorContext::before(QStringLiteral("abc"), 0, 100), std::nullopt);
    EXPECT_EQ(CursorContext::before(QStringLiteral("abc"), 4, 100), std::nullopt);
    EXPECT_EQ(CursorContext::trimmed(repeated(QStringLiteral("word "), 200), false)->size(), 120);
}

TEST(CursorContinuation, AdjustsTheFirstWordAndTheSpaceToTheContext)
{
    struct Case
    {
        const char* before;
        const char* text;
        QStringList vocabulary;
        const char* adjusted;
        bool space;
    };
    const Case cases[] = {
        {"we should ", "The report is ready", {}, "the report is ready", false},
        {"see", "Monday works", {}, "Monday works", true},
        {"and", "NASA said", {}, "NASA said", true},
        {"and", "I'll call", {}, "I'll call", true},
        {"and", "McDonald's", {}, "McDonald's", true},
        {"and", "Sam will join", {QStringLiteral("Sam")}, "Sam will join", true},
        {"and", "Sam will join", {QStringLiteral(" sam ")}, "sam will join", true},
        {"and", "Don\u2019t worry", {}, "don't worry", true},
        {"Thanks,\n", "The end", {}, "The end", false},
        {"It is done.", "The end", {}, "The end", true},
        {"(", "Note", {}, "Note", false},
        {"see (", "the note", {}, "the note", false},
        {"done)", "Then", {}, "Then", true},
        {"word", ", and", {}, ", and", false},
    };
    for (const Case& c : cases) {
        const auto result =
            CursorContinuation::adjust(QString::fromUtf8(c.text), QString::fromUtf8(c.before), c.vocabulary);
        EXPECT_EQ(result.text, QString::fromUtf8(c.adjusted)) << c.before << " | " << c.text;
        EXPECT_EQ(result.needsSpace, c.space) << c.before << " | " << c.text;
    }
    EXPECT_EQ(CursorContinuation::adjust(QStringLiteral("The"), std::nullopt, {}),
        (CursorContinuation::Result{QStringLiteral("The"), false}));
    EXPECT_EQ(CursorContinuation::commonWords().size(), 300);
}

TEST(CursorContinuation, RefusesACandidateThatRepeatsTheContext)
{
    EXPECT_TRUE(CursorContinuation::repeatsContext(QStringLiteral("as I said, the budget is fine. So we proceed"),
        QStringLiteral("As I said, the budget is fine.")));
    EXPECT_FALSE(CursorContinuation::repeatsContext(QStringLiteral("fine. So we proceed"), QStringLiteral("fine.")));
    EXPECT_FALSE(CursorContinuation::repeatsContext(
        QStringLiteral("We proceed with the plan"), QStringLiteral("As I said, the budget is fine.")));
    EXPECT_TRUE(CursorContinuation::repeatsContext(
        QStringLiteral("the budget is fine"), QStringLiteral("As I said, the budget is fine")));
}
