/*
 * Checks how a text is cleaned ahead of the request for its result, on a test clock that makes the
 * wait of 350 ms exact. A prepared text waits to settle, and a newer one takes its place. Asking
 * for the result of the held text gives its value or its failure, while another text gives
 * nothing. Starts are counted against a limit that outlasts a cancel.
 */
#include "Speech/Streaming/EarlyCleanup.h"

#include "Core/ZindleError.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

class EarlyCleanupTest : public ::testing::Test
{
protected:
    // The text is noted when the cleanup runs, not when it is prepared, so the list shows real
    // starts, failing ones included. The captures live in the callable, which must outlive the
    // task it returns.
    EarlyCleanup::Operation operation(QString text)
    {
        return [this, text]() -> Task<QString> {
            started << text;
            if (text == u"fails"_s)
                throw ZindleError(u"Cleanup failed."_s);
            co_return text + u" cleaned"_s;
        };
    }

    // The first turn lets the wait begin before the clock moves; the second runs what the clock
    // made due. Nothing starts if the limit is spent or the same text is already held.
    void prepareAfterItStarts(const QString& text)
    {
        early.prepare(text, operation(text));
        runPending();
        clock.advance(350ms);
        runPending();
    }

    TestClock clock;
    EarlyCleanup early;
    QStringList started;
};

TEST_F(EarlyCleanupTest, aTextMustSettleBeforeItsCleanupStarts)
{
    early.prepare(QString(), operation(QString()));
    early.prepare(u"A"_s, operation(u"A"_s));
    runPending();
    clock.advance(100ms);
    early.prepare(u"B"_s, operation(u"B"_s));
    runPending();
    // B came at 100 ms, so it is due at 450 ms. This stops at 449 ms, well past the 350 ms at
    // which A would have started.
    clock.advance(349ms);
    runPending();
    EXPECT_TRUE(started.isEmpty());
    clock.advance(1ms);
    runPending();
    EXPECT_EQ(started, QStringList{u"B"_s});
    EXPECT_EQ(early.attempts(), 1);
    EXPECT_EQ(runTask(early.result(u"B"_s)), u"B cleaned"_s);
    EXPECT_EQ(runTask(early.result(u"B"_s)), u"B cleaned"_s); // asked again: the same finished value
}

TEST_F(EarlyCleanupTest, startsAtMostThreeCleanupsOverItsLife)
{
    for (const QString& text : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        prepareAfterItStarts(text);
    EXPECT_EQ(started, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(early.source(), u"C"_s);
    // D found no attempt left, so C was still held; asking for D gives nothing and also drops C.
    EXPECT_EQ(runTask(early.result(u"D"_s)), std::nullopt);
    EXPECT_EQ(early.source(), QString());
    prepareAfterItStarts(u"E"_s);
    EXPECT_EQ(early.source(), QString());
    EXPECT_EQ(started.size(), 3);
}

TEST_F(EarlyCleanupTest, askingForTheWaitingTextStartsItAtOnce)
{
    early.prepare(u"A"_s, operation(u"A"_s));
    runPending();
    EXPECT_EQ(runTask(early.result(u"A"_s)), u"A cleaned"_s);
    EXPECT_EQ(early.attempts(), 1);
    clock.advance(1s);
    runPending();
    EXPECT_EQ(started, QStringList{u"A"_s}); // the cut-short wait starts nothing more
}

TEST_F(EarlyCleanupTest, comparesExactlyAndAFailureStaysInPlace)
{
    prepareAfterItStarts(u"Hello"_s);
    // A difference in case alone is enough to miss.
    EXPECT_EQ(runTask(early.result(u"hello"_s)), std::nullopt);
    prepareAfterItStarts(u"fails"_s);
    early.prepare(u"fails"_s, operation(u"fails"_s)); // the same text: the failed cleanup stays
    EXPECT_THROW(runTask(early.result(u"fails"_s)), ZindleError);
    EXPECT_EQ(started, (QStringList{u"Hello"_s, u"fails"_s}));
}

TEST_F(EarlyCleanupTest, cancelKeepsTheAttemptsAndAllowsTheSameTextAgain)
{
    prepareAfterItStarts(u"A"_s);
    early.cancel();
    EXPECT_EQ(early.attempts(), 1);
    // The cancel forgot the text, so the same one runs again, but as a second attempt.
    prepareAfterItStarts(u"A"_s);
    EXPECT_EQ(started, (QStringList{u"A"_s, u"A"_s}));
    EXPECT_EQ(early.attempts(), 2);
}

TEST_F(EarlyCleanupTest, aReplacedWaitDoesNotTouchItsSuccessor)
{
    // With a single attempt, a stale wait for A that counted itself would leave none for B.
    early.attemptLimit = 1;
    early.prepare(u"A"_s, operation(u"A"_s));
    runPending();
    clock.advance(350ms); // A's timer fires, but B replaces it before it resumes
    early.prepare(u"B"_s, operation(u"B"_s));
    runPending();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(early.attempts(), 0);
    EXPECT_EQ(runTask(early.result(u"B"_s)), u"B cleaned"_s);
    EXPECT_EQ(early.attempts(), 1);
}

} // namespace
} // namespace zindle::testing
