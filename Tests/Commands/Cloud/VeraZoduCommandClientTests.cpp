/*
 * Checks the command client through a fake transport: what it sends, which answers it accepts, how
 * it keeps its deadline and which planning requests it turns down. Each task runs on the test
 * clock with a usage record bound to it, so a timeout of many seconds passes at once and the
 * tokens counted can be read afterwards. The requests sent are kept too, which lets a test prove
 * that a refusal came before anything left the client.
 */
#include "Commands/Cloud/VeraZoduCommandClient.h"
#include "Commands/Device/CommandModelUsage.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"
#include "Support/Async/Clock.h"
#include "Support/Json/Json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle {
namespace {

using Error = VeraZoduCommandError;

class VeraZoduCommandClientTest : public ::testing::Test
{
protected:
    // A transport that answers `answer` after `delay` of the test clock and records what it was sent.
    VeraZoduCommandClient clientAnswering(QByteArray answer, Clock::Duration delay = 0ms, double timeout = 8)
    {
        return {timeout, [this, answer, delay](QString path, QJsonObject body) -> Task<QByteArray> {
                    // Recorded before the wait, so a request that later times out is in the list
                    // as well.
                    sent.push_back({path, body});
                    if (delay > 0ms)
                        co_await sleepFor(delay);
                    co_return answer;
                }};
    }

    // Runs `task` under a fresh usage record, moving the clock a second at a time.
    template <class T>
    T run(Task<T> task)
    {
        // Binding the record to the task makes the client's token counts land in this fixture's
        // usage. There is one record per test, shared by the runs in it.
        auto bound = CommandModelUsage::current.bind(usage, std::move(task));
        auto spawned = spawn(std::move(bound));
        // Ninety seconds is more than the longest timeout accepted, 60. The clock stands still
        // once the task is done, so a run uses no more time than it needs.
        for (int second = 0; second < 90 && !spawned.isDone(); ++second) {
            testing::runPending();
            if (!spawned.isDone())
                clock.advance(1s);
        }
        testing::runPending();
        EXPECT_TRUE(spawned.isDone());
        return spawned.result();
    }

    // Expects the task to fail with a client error and returns its case. Another kind of exception
    // passes through and fails the test by itself.
    Error::Case failureOf(Task<VeraZoduCommandResponse> task)
    {
        try {
            run(std::move(task));
        } catch (const Error& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "no failure";
        // Reached when nothing was thrown. The test has been marked as failed by then; the value
        // is there because the function must return one.
        return Error::Case::invalidResponse;
    }

    testing::TestClock clock;
    std::shared_ptr<CommandModelUsage> usage = std::make_shared<CommandModelUsage>();
    std::vector<std::pair<QString, QJsonObject>> sent;
    const std::vector<VeraZoduCommandCandidate> candidates{
        {u"mute_on"_s, u"Mute the Mac's system sound output."_s, DeviceAction{DeviceAction::Mute{true}}},
        {u"none"_s, u"No supported device command matches the transcript."_s, std::nullopt}};
};

TEST_F(VeraZoduCommandClientTest, sendsIdsAndDescriptionsAndReadsTheAnswer)
{
    // The nested answer and the top level disagree on purpose: the nested mute_on at 0.9 has to
    // win over none at 0.1.
    const auto response = run(clientAnswering(R"({"answer":{"choice":"mute_on","confidence":0.9},"choice":"none",
        "confidence":0.1,"model":"qarv-1","usage":{"input_tokens":40,"output_tokens":2}})")
            .resolve(u"mute"_s, candidates));
    EXPECT_EQ(response, (VeraZoduCommandResponse{u"mute_on"_s, 0.9, {}}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, u"commands/resolve"_s);
    // Just the ID and the description go out. The device action tied to a candidate stays on this
    // side.
    EXPECT_EQ(writeJson(sent[0].second),
        R"({"candidates":[{"description":"Mute the Mac's system sound output.","id":"mute_on"},)"
        R"({"description":"No supported device command matches the transcript.","id":"none"}],"transcript":"mute"})");
    EXPECT_EQ(usage->totals().inputTokens, 40);

    // With a null answer the top-level fields are read instead.
    const auto topLevel = run(clientAnswering(R"({"answer":null,"choice":"none","confidence":0.2,
        "probabilities":{"none":0.8,"mute_on":0.2}})")
            .resolve(u"mute"_s, candidates));
    EXPECT_EQ(topLevel.probabilities, (std::map<QString, double>{{u"none"_s, 0.8}, {u"mute_on"_s, 0.2}}));
}

TEST_F(VeraZoduCommandClientTest, refusesWhatItCannotRead)
{
    // In order: no confidence, a confidence that is a string, one that is a boolean, a nested
    // answer without confidence, a probability that isn't a number, and an array in place of an
    // object. In the fourth case the top-level confidence of 1 must not fill the gap in the nested
    // answer.
    for (const QByteArray& body : {QByteArray(R"({"choice":"none"})"),
             QByteArray(R"({"choice":"none","confidence":"1"})"), QByteArray(R"({"choice":"none","confidence":true})"),
             QByteArray(R"({"answer":{"choice":"none"},"choice":"none","confidence":1})"),
             QByteArray(R"({"choice":"none","confidence":1,"probabilities":{"none":"x"}})"), QByteArray("[]")})
        EXPECT_EQ(failureOf(clientAnswering(body).resolve(u"mute"_s, candidates)), Error::Case::malformedResponse)
            << body.toStdString();
    EXPECT_EQ(failureOf(clientAnswering(R"({"model":"m","usage":{"input_tokens":5,"output_tokens":1}})")
                      .resolve(u"x"_s, candidates)),
        Error::Case::malformedResponse);
    EXPECT_EQ(usage->totals().inputTokens, 5); // counted before the answer was read
}

TEST_F(VeraZoduCommandClientTest, keepsToItsDeadline)
{
    // The timeout must be a finite number above 0 and at most 60. NaN needs its own case because
    // each ordered comparison with it is false, so a check written as "too small or too large"
    // would let it by.
    for (double bad : {0.0, -1.0, std::nan(""), double(INFINITY), 60.000001})
        EXPECT_EQ(
            failureOf(clientAnswering("{}", 0ms, bad).resolve(u"mute"_s, candidates)), Error::Case::invalidTimeout);
    EXPECT_TRUE(sent.empty());
    const QByteArray late =
        R"({"choice":"mute_on","confidence":1,"model":"m","usage":{"input_tokens":7,"output_tokens":1}})";
    // The answer would come after 9 seconds and the limit is 8. Its 7 input tokens are then not
    // counted, unlike those of an answer that arrives in time but can't be read.
    EXPECT_EQ(failureOf(clientAnswering(late, 9s).resolve(u"mute"_s, candidates)), Error::Case::timeout);
    EXPECT_FALSE(usage->totals().inputTokens);
    EXPECT_EQ(run(clientAnswering(late, 7s).resolve(u"mute"_s, candidates)).choice, u"mute_on"_s);
    // A timeout of exactly 60 is accepted, and an answer after 59 seconds still makes it.
    EXPECT_EQ(run(clientAnswering(late, 59s, 60).resolve(u"mute"_s, candidates)).choice, u"mute_on"_s);

    // A failed transport is its own error, not the deadline's.
    const VeraZoduCommandClient failing{8, [](QString, QJsonObject) -> Task<QByteArray> {
                                            throw Failure(u"Sign in to use cloud dictation."_s);
                                            // Never reached, but needed: without a co_return the
                                            // lambda would be no coroutine, and the failure would
                                            // be thrown by the call itself instead of being
                                            // carried by the task.
                                            co_return QByteArray();
                                        }};
    try {
        run(failing.resolve(u"mute"_s, candidates));
        // Caught ahead of Failure, so a client error can't be mistaken for the transport's own.
        ADD_FAILURE();
    } catch (const Error&) {
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.sentence(), u"Sign in to use cloud dictation."_s);
    }
}

TEST_F(VeraZoduCommandClientTest, checksAPlanningRequestBeforeSendingIt)
{
    // Returns the case of the error thrown, or invalidResponse when planning goes through, so in
    // this test that value stands for acceptance. The transport answers with kind ui_step each
    // time, whatever was asked.
    const auto planFailure = [&](VeraZoduPlanKind kind, QString transcript, std::optional<QString> text,
                                 std::vector<VeraZoduPlanCandidate> targets,
                                 std::vector<VeraZoduPlanCandidate> actions) {
        try {
            run(clientAnswering(R"({"kind":"ui_step","answers":{}})").plan(kind, transcript, text, targets, actions));
        } catch (const Error& error) {
            return error.errorCase();
        }
        return Error::Case::invalidResponse;
    };
    std::vector<VeraZoduPlanCandidate> many;
    for (int index = 0; index < 25; ++index)
        many.push_back({u"target_%1"_s.arg(index), u"AXButton"_s});
    const std::vector<VeraZoduPlanCandidate> one{{u"press"_s, u"Press it."_s}};
    const auto ui = VeraZoduPlanKind::uiStep;
    // Each call up to the sent check breaks one rule: 25 targets, no targets, the ID "none", a
    // capital letter in an ID, the same ID twice, a semicolon in the goal, a goal of 501
    // characters, and a file workflow that carries accessibility text.
    EXPECT_EQ(planFailure(ui, u"go"_s, u"text"_s, many, one), Error::Case::invalidPlanInput);
    EXPECT_EQ(planFailure(ui, u"go"_s, u"text"_s, {}, one), Error::Case::invalidPlanInput);
    EXPECT_EQ(planFailure(ui, u"go"_s, u"text"_s, {{u"none"_s, u"x"_s}}, one), Error::Case::invalidPlanInput);
    EXPECT_EQ(planFailure(ui, u"go"_s, u"text"_s, {{u"Target"_s, u"x"_s}}, one), Error::Case::invalidPlanInput);
    EXPECT_EQ(planFailure(ui, u"go"_s, u"text"_s, {one[0], one[0]}, one), Error::Case::invalidPlanInput);
    EXPECT_EQ(planFailure(ui, u"go; now"_s, u"text"_s, one, one), Error::Case::invalidPlanInput);
    EXPECT_EQ(planFailure(ui, QString(501, u'a'), u"text"_s, one, one), Error::Case::invalidPlanInput);
    EXPECT_EQ(planFailure(VeraZoduPlanKind::fileWorkflow, u"go"_s, u"text"_s, {}, {}), Error::Case::invalidPlanInput);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(planFailure(VeraZoduPlanKind::fileWorkflow, u"go"_s, std::nullopt, {}, {}),
        Error::Case::invalidPlanResponse); // answered as ui_step
    // The goal is 502 characters long as passed and is accepted, so the blanks at its ends are
    // trimmed before the limit of 500 is applied.
    EXPECT_EQ(
        planFailure(ui, u" "_s + QString(500, u'a') + u"\n"_s, u"text"_s, one, one), Error::Case::invalidResponse);
    EXPECT_EQ(writeJson(sent.back().second.value(u"target_candidates"_s).toArray()),
        R"([{"description":"Press it.","id":"press"}])");
}

} // namespace
} // namespace zindle
