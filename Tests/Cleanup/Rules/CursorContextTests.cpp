#include "Cleanup/Rules/CursorContext.h"
#include "Cleanup/Rules/CursorContinuation.h"
#include "Cleanup/Rules/TextCuts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

TEST(CursorContext, readsAWindowThatNeverSplitsACharacter)
{
    const QString prose = QString(u"word "_s).repeated(60);
    EXPECT_EQ(CursorContext::before(prose, prose.size(), 100)->size(), 100);
    EXPECT_EQ(CursorContext::before(prose, prose.size(), 98)->size(), 95); // the cut word and its space go
    QString withEmoji = QString(199, u' ') + u"😀"_s + QString(u"text "_s).repeated(20);
    withEmoji.replace(0, 3, u"abc"_s);
    const std::optional<QString> context = CursorContext::before(withEmoji, withEmoji.size(), withEmoji.size() - 200);
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->contains(QChar(0xDE00)));
    EXPECT_EQ(CursorContext::before(QString(300, u'a'), 300, 100), std::nullopt);
    EXPECT_EQ(CursorContext::before(u"abc"_s, 0, 100), std::nullopt);
    EXPECT_EQ(CursorContext::before(u"abc"_s, 4, 100), std::nullopt);
    // An emoji whose second half is unit 200: the context starts after it.
    const QString emojiAtCut = QString(u"a b "_s).repeated(50).left(199) + u"😀 next words"_s;
    ASSERT_TRUE(emojiAtCut.at(200).isLowSurrogate());
    EXPECT_EQ(CursorContext::before(emojiAtCut, emojiAtCut.size(), emojiAtCut.size() - 200), u"next words"_s);
    EXPECT_EQ(CursorContext::before(u"xxxxxxxxxxsplitword and the rest"_s, 32, 20), u"and the rest"_s);
}

TEST(CursorContext, keepsLineFeedsAndDropsMarkup)
{
    EXPECT_EQ(CursorContext::trimmed(u"  Thanks,\r\n"_s, false), u"Thanks,\n"_s);
    EXPECT_EQ(CursorContext::trimmed(u"a\u0007b <tag>"_s, false), u"a b tag"_s);
    EXPECT_EQ(CursorContext::trimmed(u"..., "_s, false), std::nullopt);
    EXPECT_EQ(CursorContext::trimmed(u"ord and more"_s, true), u"and more"_s);
    EXPECT_EQ(CursorContext::trimmed(u"a\tb\u2028c<b>\uFFFC"_s, false), u"a b cb "_s);
    EXPECT_EQ(CursorContext::trimmed(QString(u"word "_s).repeated(40), false)->size(), 120);
}

TEST(CursorContinuation, lowersACommonWordAfterAnOpenSentence)
{
    const QStringList none;
    EXPECT_EQ(CursorContinuation::adjust(u"The report is ready"_s, u"we should "_s, none),
        (CursorContinuation::Result{u"the report is ready"_s, false}));
    EXPECT_EQ(CursorContinuation::adjust(u"Monday works"_s, u"see"_s, none),
        (CursorContinuation::Result{u"Monday works"_s, true}));
    EXPECT_EQ(CursorContinuation::adjust(u"Don’t worry"_s, u"and "_s, none).text, u"don't worry"_s);
    for (const QString& kept : {u"NASA said"_s, u"I'll call"_s, u"McDonald's"_s})
        EXPECT_EQ(CursorContinuation::lowercasedStart(kept, none), std::nullopt) << kept.toStdString();
    EXPECT_EQ(CursorContinuation::lowercasedStart(u"Sam will join"_s, {u"Sam"_s}), std::nullopt);
    EXPECT_EQ(CursorContinuation::lowercasedStart(u"Sam will join"_s, {u" sam "_s}), u"sam will join"_s);
    EXPECT_FALSE(CursorContinuation::endsMidSentence(u"Thanks,\n"_s));
    EXPECT_TRUE(CursorContinuation::endsMidSentence(u"Thanks, \u00A0"_s));
    EXPECT_FALSE(CursorContinuation::needsSpace(u"see ("_s, u"this"_s));
    EXPECT_TRUE(CursorContinuation::needsSpace(u"see (this)"_s, u"now"_s));
    EXPECT_FALSE(CursorContinuation::needsSpace(u"see"_s, u", now"_s));
}

TEST(CursorContinuation, refusesACandidateThatRepeatsTheContext)
{
    const QString candidate = u"as I said, the budget is fine. So we proceed"_s;
    EXPECT_TRUE(CursorContinuation::repeatsContext(candidate, u"As I said, the budget is fine."_s));
    EXPECT_FALSE(CursorContinuation::repeatsContext(candidate, u"fine."_s));
    EXPECT_EQ(CursorContinuation::commonWords().size(), 300);
}

TEST(TextCuts, neverSplitACharacter)
{
    const QString emojiAtEnd = QString(2999, u'a') + u"😀"_s;
    EXPECT_EQ(leadingUtf16(emojiAtEnd, 3000), QString(2999, u'a'));
    EXPECT_EQ(leadingUtf16(QString(3001, u'a'), 3000).size(), 3000);
    EXPECT_EQ(trailingUtf16(u"😀abc"_s, 4), u"abc"_s);
    EXPECT_EQ(trailingUtf16(u"e\u0301abc"_s, 4), u"abc"_s);
    EXPECT_EQ(trailingUtf16(u"xe\u0301abc"_s, 5), u"e\u0301abc"_s);
}

} // namespace
} // namespace zindle
