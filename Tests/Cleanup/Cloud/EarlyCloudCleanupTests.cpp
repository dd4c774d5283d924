/*
 * Tests the parts that decide when a cloud cleanup starts, whether the cloud is used and whether a
 * reply can be believed. EarlyCloudCleanup is given a text and an operation by prepare, waits for
 * a pause and hands the outcome to whoever asks for the same text; a test clock moves that wait.
 * The other tests call plain functions with fixed times and JSON, mostly on both sides of a limit.
 */
#include "Cleanup/Cloud/CloudCleanupHealth.h"
#include "Cleanup/Cloud/CloudDictationDecision.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Cleanup/Cloud/VoiceSelectionEditor.h"

#include "Core/ZindleError.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"
#include "Support/Json/Json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle {
namespace {

using testing::runPending;
using testing::runTask;
using testing::TestClock;

class EarlyCleanup : public ::testing::Test
{
protected:
    // The text is noted when the operation runs, not when it is prepared, so requests lists the
    // work that really started. A lambda coroutine reads its captures from the closure, which
    // therefore has to live as long as the task runs.
    EarlyCloudCleanup::Operation operation(QString text)
    {
        return [this, text]() -> Task<GatedCleanupResult> {
            requests.append(text);
            co_return GatedCleanupResult::direct(text + u" cleaned"_s);
        };
    }

    // Declared first, so that it outlives the cleanup that waits on it.
    TestClock clock;
    EarlyCloudCleanup early;
    QStringList requests;
};

TEST_F(EarlyCleanup, startsOneRequestForTheLastTextOfQuickPauses)
{
    early.prepare(u"one"_s, operation(u"one"_s));
    // Lets the prepared work begin its wait before the clock moves.
    runPending();
    clock.advance(300ms);
    early.prepare(u"two"_s, operation(u"two"_s));
    runPending();
    // The second text came at 300 ms and restarts the wait of 500 ms. At 799 ms nothing has been
    // sent, though the first text would have been due at 500, and at 800 the second goes out
    // alone.
    clock.advance(499ms);
    runPending();
    EXPECT_TRUE(requests.isEmpty());
    clock.advance(1ms);
    runPending();
    EXPECT_EQ(requests, QStringList{u"two"_s});
    EXPECT_EQ(runTask(early.result(u"two"_s))->text, u"two cleaned"_s);
}

TEST_F(EarlyCleanup, startsAtOnceWhenAskedEarly)
{
    early.prepare(u"text"_s, operation(u"text"_s));
    runPending();
    clock.advance(100ms);
    // Only 100 of the 500 ms have passed: asking for the result ends the wait instead of sitting
    // it out.
    EXPECT_EQ(runTask(early.result(u"text"_s))->text, u"text cleaned"_s);
    EXPECT_TRUE(early.started());
}

TEST_F(EarlyCleanup, followsNoTextAfterARequestStarted)
{
    early.prepare(u"short"_s, operation(u"short"_s));
    runPending();
    clock.advance(500ms);
    runPending();
    early.prepare(u"short and longer"_s, operation(u"short and longer"_s));
    // The request for "short" is already out, so the longer text gets neither a request of its own
    // nor the answer to the shorter one.
    EXPECT_EQ(runTask(early.result(u"short and longer"_s)), std::nullopt);
    early.cancel();
    // Cancelling does not take back that a request was started.
    EXPECT_TRUE(early.started());
    EXPECT_EQ(requests, QStringList{u"short"_s});
}

TEST_F(EarlyCleanup, answersNothingForAnotherText)
{
    early.prepare(u"text"_s, operation(u"text"_s));
    EXPECT_EQ(runTask(early.result(u"other"_s)), std::nullopt);
    // Well past the wait of 500 ms: asking for another text has called off the prepared request as
    // well.
    clock.advance(1s);
    runPending();
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(EarlyCleanup, passesOnTheErrorOfItsWork)
{
    early.prepare(u"text"_s, []() -> Task<GatedCleanupResult> {
        throw ZindleError(u"The provider is busy or rate limited. Please try again shortly."_s);
        // Never reached, but it makes the lambda a coroutine, so the error is kept in the task and
        // comes out when the result is awaited.
        co_return GatedCleanupResult{};
    });
    EXPECT_THROW(runTask(early.result(u"text"_s)), ZindleError);
}

TEST(CloudDictationDecision, readsItsFieldsAndOptionalEvidence)
{
    const QByteArray withoutEvidence =
        R"({"action":"light","state_version":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","schema_version":2,"model":"m","latency_ms":40})";
    const CloudDictationDecision decision = CloudDictationDecision::fromJson(parseJsonObject(withoutEvidence));
    EXPECT_EQ(decision.action, CloudDictationDecision::Action::light);
    EXPECT_EQ(decision.schemaVersion, 2);
    EXPECT_EQ(decision.latencyMilliseconds, 40);
    EXPECT_FALSE(decision.evidence);
    QJsonObject object = parseJsonObject(withoutEvidence);
    // An explicit null counts as absent evidence, just like the missing field above.
    object.insert(u"evidence"_s, QJsonValue::Null);
    EXPECT_FALSE(CloudDictationDecision::fromJson(object).evidence);
    object.insert(u"evidence"_s,
        parseJsonObject(
            R"({"intensity":"low","selected_probability":0.9,"rewrite_clear":0.1,"ambiguity":0.2,"light_preserves_meaning":1})"));
    EXPECT_EQ(CloudDictationDecision::fromJson(object).evidence->selectedProbability, 0.9);
    // The names of actions are matched exactly, so the capital letter is enough for a refusal.
    object.insert(u"action"_s, u"Light"_s);
    EXPECT_THROW(CloudDictationDecision::fromJson(object), JsonFailure);
}

TEST(CloudCleanupHealth, pausesAfterRepeatedOrSlowFailures)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'000'000, QTimeZone::utc());
    CloudCleanupHealth health;
    // One failure after 900 ms is tolerated; the second starts a pause of 30 seconds, over at
    // exactly 30.
    health.failed(900, now);
    EXPECT_FALSE(health.requiresLocal(now));
    health.failed(900, now);
    EXPECT_TRUE(health.requiresLocal(now.addSecs(29)));
    EXPECT_FALSE(health.requiresLocal(now.addSecs(30)));
    // A quick success clears the count of failures but does not shorten the pause that is already
    // running.
    health.succeeded(500, now.addSecs(1));
    EXPECT_EQ(health.failures, 0);
    EXPECT_TRUE(health.requiresLocal(now.addSecs(2)));
    // A success that took 2000 ms starts a pause too: from second 40 it still holds at 69.
    health.succeeded(2000, now.addSecs(40));
    EXPECT_TRUE(health.requiresLocal(now.addSecs(69)));

    CloudCleanupHealth slow;
    // A single failure is enough when it was slow: 1799 ms is still tolerated, 1800 is not.
    slow.failed(1799, now);
    EXPECT_FALSE(slow.requiresLocal(now));
    CloudCleanupHealth slower;
    slower.failed(1800, now);
    EXPECT_TRUE(slower.requiresLocal(now));
}

// Returns an empty string for a reply that was accepted, which matches neither of the sentences
// expected below.
QString decodeFailure(const QString& reply)
{
    try {
        VoiceSelectionEditor::decode(reply);
    } catch (const ZindleError& error) {
        return error.sentence();
    }
    return {};
}

TEST(VoiceSelectionEditor, checksTheModelsReply)
{
    const QString unconfirmed = u"The edit could not be confirmed. Your selected text is unchanged."_s;
    const QString unclear =
        u"That edit could refer to more than one thing. Select a smaller passage or name what to change."_s;
    // A fence with its own lines is taken off, unknown fields are ignored and the blanks in the
    // text are kept.
    EXPECT_EQ(VoiceSelectionEditor::decode(u"```json\n{\"operation\":\"edit\",\"text\":\" New \",\"x\":1}\n```"_s),
        (VoiceSelectionEditor::Output{u"edit"_s, u" New "_s}));
    EXPECT_EQ(decodeFailure(u"```{\"operation\":\"edit\",\"text\":\"a\"}```"_s), unconfirmed);
    EXPECT_EQ(decodeFailure(u"{\"operation\":\"Edit\",\"text\":\"a\"}"_s), unconfirmed);
    EXPECT_EQ(decodeFailure(u"{\"operation\":\"edit\"}"_s), unconfirmed);
    EXPECT_EQ(decodeFailure(u"{\"operation\":\"clarify\",\"text\":\"a\"}"_s), unclear);
    // A blank replacement is treated like a request to clarify, not like a malformed reply.
    EXPECT_EQ(decodeFailure(u"{\"operation\":\"replace\",\"text\":\"  \"}"_s), unclear);

    const QJsonObject sent = parseJsonObject(VoiceSelectionEditor::input(QString(16'000, u'a'), u"make it 4"_s));
    EXPECT_EQ(sent[u"spoken_words"_s].toString(), u"make it 4"_s);
    // The selection may have 16,000 characters and not one more; the spoken words have a lower
    // limit, and 8,001 are refused.
    EXPECT_THROW(VoiceSelectionEditor::input(QString(16'001, u'a'), u"x"_s), ZindleError);
    EXPECT_THROW(VoiceSelectionEditor::input(u"a"_s, QString(8'001, u'a')), ZindleError);
}

} // namespace
} // namespace zindle
