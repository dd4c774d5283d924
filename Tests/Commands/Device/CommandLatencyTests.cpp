/*
 * Covers the timing samples and token totals kept for commands. A recorder turns time marks into
 * phase lengths, and a store keeps the newest samples in the settings file, where a later store
 * finds them again. Token use takes another path: a record is bound around a task, and each model
 * reply captured inside that task adds to it.
 */
#include "Commands/Device/CommandLatency.h"
#include "Commands/Device/CommandModelUsage.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle {
namespace {

TEST(CommandLatency, measuresEachPhase)
{
    testing::TestClock clock;
    const Clock::TimePoint start = clock.now();
    CommandLatencyRecorder spoken{.source = CommandLatencySource::voice, .startedAt = start};
    spoken.speechFinishedAt = start + 600ms;
    spoken.interpretationFinishedAt = start + 640ms;
    spoken.actionStartedAt = start + 650ms;
    // Each phase runs between its own marks: 600, 640 - 600 = 40 and 950 - 650 = 300 ms. The 10 ms
    // between understanding and action count only toward the total of 950.
    const auto sample = spoken.finish(start + 950ms, CommandLatencyRoute::local, CommandLatencyOutcome::success);
    EXPECT_EQ(sample.statusLine(),
        u"Release to completion: 950 ms · On this computer · success · Speech 600 ms · "
        u"Understanding 40 ms · Action 300 ms"_s);

    // With no marks set, a voice command counts all its time as speech and leaves the later phases
    // absent. 20 minutes is 1200000 ms and is capped at 600000, and the token count of -4 is
    // raised to 0.
    CommandLatencyRecorder unmarked{.source = CommandLatencySource::voice, .startedAt = start};
    const auto early = unmarked.finish(
        start + 20min, CommandLatencyRoute::qarv, CommandLatencyOutcome::timeout, u"m"_s, std::nullopt, 12, -4);
    EXPECT_EQ(early.speechMs, 600000);
    EXPECT_FALSE(early.interpretMs);
    EXPECT_FALSE(early.executeMs);
    EXPECT_EQ(early.outputTokens, 0);
    EXPECT_EQ(early.statusLine(),
        u"Release to completion: 600000 ms · Qarv · timeout · Speech 600000 ms · Qarv input: 12 tokens"_s);

    CommandLatencyRecorder typed{.source = CommandLatencySource::typed, .startedAt = start};
    // The end lies 5 ms before the start, and the negative span becomes 0. A typed command has no
    // speech phase, so its time goes to understanding.
    const auto run = typed.finish(start - 5ms, CommandLatencyRoute::local, CommandLatencyOutcome::error);
    EXPECT_FALSE(run.speechMs);
    EXPECT_EQ(run.interpretMs, 0);
    EXPECT_EQ(run.endToEndMs, 0);
}

TEST(CommandLatency, keepsTheNewestHundred)
{
    testing::TestClock clock;
    TemporaryFolder folder(u"latency"_s);
    SettingsFile settings(folder.filePath(u"settings.json"_s));
    // The test clock stands still, so each sample's total equals its index in the loop below.
    const CommandLatencyRecorder recorder{.startedAt = clock.now()};
    {
        CommandLatencyStore store(settings);
        EXPECT_TRUE(store.samples().empty());
        for (int index = 0; index < 101; ++index)
            store.append(recorder.finish(clock.now() + std::chrono::milliseconds(index), CommandLatencyRoute::local,
                CommandLatencyOutcome::success));
        ASSERT_EQ(store.samples().size(), 100u);
        // New samples go to the front. The totals 0 to 100 make 101 samples, so the oldest, with 0
        // ms, is dropped and 1 is left at the back.
        EXPECT_EQ(store.samples().front().endToEndMs, 100);
        EXPECT_EQ(store.samples().back().endToEndMs, 1);
    }
    CommandLatencyStore reopened(settings);
    ASSERT_EQ(reopened.samples().size(), 100u);
    EXPECT_EQ(reopened.samples().front().endToEndMs, 100);
    EXPECT_FALSE(reopened.samples().front().model);
    // An absent model is left out of the stored text altogether, so it reads back as absent.
    EXPECT_FALSE(settings.data(CommandLatencyStore::key)->contains("model"));

    QByteArray broken = *settings.data(CommandLatencyStore::key);
    // Replaces the outcome in all the stored samples with an unknown word. The store then starts
    // empty instead of failing, and the next append overwrites the damaged data.
    broken.replace("\"success\"", "\"maybe\"");
    settings.setData(CommandLatencyStore::key, broken);
    CommandLatencyStore emptied(settings);
    EXPECT_TRUE(emptied.samples().empty());
    emptied.append(recorder.finish(clock.now(), CommandLatencyRoute::local, CommandLatencyOutcome::success));
    EXPECT_EQ(CommandLatencyStore(settings).samples().size(), 1u);
}

Task<CommandModelUsage::Totals> captureAll(std::vector<QByteArray> bodies)
{
    const auto usage = std::make_shared<CommandModelUsage>();
    // The list is a by-value parameter, so it lives in the coroutine's frame and stays valid
    // across the suspensions.
    const auto report = [](std::vector<QByteArray> bodies) -> Task<void> {
        for (const QByteArray& body : bodies) {
            co_await sleepFor(0ms); // the record survives a suspension on the loop
            co_await CommandModelUsage::capture(body);
        }
    };
    // The record is current only while the bound task runs. The totals are read afterwards through
    // the shared pointer kept here.
    co_await CommandModelUsage::current.bind(usage, report(std::move(bodies)));
    co_return usage->totals();
}

TEST(CommandModelUsage, sumsTheReportsOfOneCommand)
{
    const auto report = [](const char* model, int input, int output) {
        return u"{\"model\":\"%1\",\"usage\":{\"input_tokens\":%2,\"output_tokens\":%3},\"choice\":\"x\"}"_s
            .arg(QString::fromUtf8(model))
            .arg(input)
            .arg(output)
            .toUtf8();
    };
    // Only the first two reports count: 10 + 1000000 input and 2 + 3 output tokens. The others are
    // dropped whole, for a count above 1000000, a model name of 65 characters, text that is not
    // JSON, and a count given as a string.
    const auto totals = testing::runTask(captureAll({report("first", 10, 2), report("second", 1000000, 3),
        report("big", 1000001, 0), report(std::string(65, 'm').c_str(), 1, 1), "not json",
        "{\"model\":\"x\",\"usage\":{\"input_tokens\":\"1\",\"output_tokens\":1}}"}));
    // The model is the one from the last accepted report.
    EXPECT_EQ(totals.model, u"second"_s);
    EXPECT_EQ(totals.inputTokens, 1000010);
    EXPECT_EQ(totals.outputTokens, 5);
    const auto none = testing::runTask(captureAll({"{}"}));
    // With no usage reported the totals are absent, not zero.
    EXPECT_FALSE(none.inputTokens);
    EXPECT_FALSE(none.model);
    testing::runTask(CommandModelUsage::capture(report("outside", 1, 1))); // nothing bound: nothing to add to
}

} // namespace
} // namespace zindle
