#include "Cleanup/Guards/AnswerGuard.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using AnswerGuard::Reason;

TEST(AnswerGuard, recognisesAReply)
{
    EXPECT_EQ(AnswerGuard::reason(u"can you send the file"_s, u"Sure, here is the file"_s), Reason::assistantOpening);
    EXPECT_EQ(AnswerGuard::reason(u"sure thing, send it"_s, u"Sure, send it."_s), std::nullopt);
    EXPECT_EQ(AnswerGuard::reason(u"here’s the plan"_s, u"Here's the plan."_s), std::nullopt);
    EXPECT_EQ(AnswerGuard::reason(u"I can not come"_s, u"I cannot come."_s), std::nullopt);
    EXPECT_EQ(AnswerGuard::reason(u"tell me"_s, u"I can't do that"_s), Reason::assistantOpening);
    EXPECT_EQ(AnswerGuard::reason(QString(), u"Sure"_s), std::nullopt);
}

TEST(AnswerGuard, limitsLengthInScalars)
{
    const QString input = u"abcdefghij"_s;
    EXPECT_EQ(AnswerGuard::reason(input, u"abcdefghij"_s + QString(46, u'.')), std::nullopt);
    EXPECT_EQ(AnswerGuard::reason(input, u"abcdefghij"_s + QString(47, u'.')), Reason::tooLong);
}

TEST(AnswerGuard, comparesContentWordsByTheirStart)
{
    EXPECT_EQ(AnswerGuard::reason(u"budgets meet tomorrow"_s, u"budget meeting tomorrow"_s), std::nullopt);
    EXPECT_EQ(AnswerGuard::reason(u"budgets meet tomorrow"_s, u"weather forecast looks sunny"_s), Reason::lowOverlap);
    EXPECT_EQ(AnswerGuard::contentWords(u"The 3 budgets, o'clock"_s), (QSet<QString>{u"budgets"_s}));
    EXPECT_EQ(rawValue(Reason::lowOverlap), u"low_overlap"_s);
}

} // namespace
} // namespace zindle
