/*
 * Tests the usage counting that TrackedSession wraps around another session. Each run is forwarded
 * to an inner EchoSession and counted by a per-device client, whose factory is replaced so that
 * sent bodies land in a shared record instead of a network. Flushing is delayed, so tests either
 * move a TestClock and let pending tasks run, or force it through suspend, eviction or a lifecycle
 * event. Counts can be read only after such a flush.
 */
#include "Inference/InferenceError.h"
#include "Inference/TrackedSession.h"

#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

using zindle::testing::runTask;

class EchoSession final : public InferenceSession
{
public:
    using InferenceSession::run;
    zindle::Task<std::vector<Tensor>> run(TensorMap, std::vector<QString>, std::optional<QString> device) override
    {
        // Recorded before the failure check, so a failing run leaves its device too. As a
        // coroutine, the function delivers the throw to whoever awaits its task.
        devices.push_back(device);
        if (fail)
            throw InferenceError::runFailed(QStringLiteral("no"));
        co_return std::vector<Tensor>{};
    }
    std::vector<std::optional<QString>> devices;
    bool fail = false;
};

// Keyed by device: the bodies sent, and how often a client was created. The second number shows
// whether a counter was reused or had to be rebuilt.
struct Recorded
{
    std::map<QString, std::vector<IngestBody>> sent;
    std::map<QString, int> clients;
};

class TrackedSessionTest : public ::testing::Test
{
protected:
    // The sessions are gone by now; their cancelled flush tasks end while the clock they sleep on still exists.
    void TearDown() override { zindle::testing::runPending(); }

    std::shared_ptr<TrackedSession> make()
    {
        TrackedSession::Options options;
        options.storage = storage;
        // Captures shared pointers by value instead of the fixture, so the record and the storage
        // stay alive for as long as a client's callbacks do.
        options.clientFactory = [recorded = recorded, storage = storage](const QString& device) {
            ++recorded->clients[device];
            ClientDeps deps;
            deps.deviceId = device;
            deps.windowMs = Usage::dayMs;
            // The fixed time, together with a window of a whole day, keeps the runs of a test in
            // one window, so their counts add up in a single event.
            deps.now = [] { return qint64(1'700'000'000'000); };
            // State is loaded and saved under the same key and device, so a client created again
            // for a device finds what its predecessor saved.
            deps.loadState = [storage, device] { return storage->loadState(QStringLiteral("s"), device); };
            deps.saveState = [storage, device](
                                 const UsageState& s) { storage->saveState(QStringLiteral("s"), device, s); };
            deps.send = [recorded, device](
                            const IngestBody& body, const SendOptions&) { recorded->sent[device].push_back(body); };
            return std::make_unique<UsageClient>(std::move(deps));
        };
        return TrackedSession::make(inner, std::move(options));
    }
    // Requires that something was sent for the device; back() on an empty vector is undefined.
    std::optional<qint64> lastCount(const QString& device) { return recorded->sent[device].back().events[0].callCount; }

    zindle::testing::TestClock clock;
    std::shared_ptr<EchoSession> inner = std::make_shared<EchoSession>();
    std::shared_ptr<InMemoryStorage> storage = std::make_shared<InMemoryStorage>();
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
};

TEST_F(TrackedSessionTest, ABurstOfRunsFlushesOnce3SecondsAfterTheLast)
{
    const auto session = make();
    for (int i = 0; i < 3; ++i) {
        runTask(session->run({}, {}, QStringLiteral("a")));
        // The run's flush starts its wait on a later turn; the clock moves once it waits.
        zindle::testing::runPending();
        clock.advance(std::chrono::seconds(1));
        zindle::testing::runPending();
    }
    // The runs happened at 0, 1 and 2 seconds and the clock stands at 3. Had the first run's wait
    // not been restarted, it would have flushed by now; the last run makes the flush due at 5.
    EXPECT_TRUE(recorded->sent[QStringLiteral("a")].empty());
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(zindle::testing::runUntil([&] { return !recorded->sent[QStringLiteral("a")].empty(); }));
    EXPECT_EQ(recorded->sent[QStringLiteral("a")].size(), 1u);
    EXPECT_EQ(lastCount(QStringLiteral("a")), 3);
}

TEST_F(TrackedSessionTest, ACallGroupCountsOneCallPerCounterAndAFailedRunStillCounts)
{
    const auto session = make();
    const auto tenRuns = [](std::shared_ptr<TrackedSession> session) -> zindle::Task<void> {
        for (int i = 0; i < 10; ++i)
            co_await session->run({}, {}, QStringLiteral("a"));
    };
    // Ten runs in one group count as one call. The failing run below is outside it and adds
    // another, giving 2.
    runTask(InferenceContext::withCallGroup(tenRuns(session)));
    inner->fail = true;
    EXPECT_THROW(runTask(session->run({}, {}, QStringLiteral("a"))), InferenceError);
    // Suspending flushes at once, so the clock need not move.
    session->suspend();
    EXPECT_EQ(lastCount(QStringLiteral("a")), 2);
}

TEST_F(TrackedSessionTest, RunsWithoutADeviceCountForTheStoredOneAndTheWrappedSessionGetsTheContextsDevice)
{
    const auto session = make();
    runTask(session->run({}, {}, std::nullopt));
    // The device bound in the context wins over the one passed as an argument.
    runTask(InferenceContext::deviceId.bind(QStringLiteral("bound"), session->run({}, {}, QStringLiteral("argument"))));
    const QString stored = storage->persistentDeviceId();
    EXPECT_EQ(recorded->clients[stored], 1);
    EXPECT_EQ(inner->devices.back(), QStringLiteral("bound"));
}

TEST_F(TrackedSessionTest, EvictsTheOldestOf513Counters)
{
    const auto session = make();
    // Runs for devices 0 to 512, which is 513 counters; the last one pushes out "0".
    for (int i = 0; i <= 512; ++i)
        runTask(session->run({}, {}, QString::number(i)));
    EXPECT_EQ(recorded->sent[QStringLiteral("0")].size(), 1u); // flushed on its way out
    // "0" needs a second client now, and making room for it evicts "1", the oldest one left.
    runTask(session->run({}, {}, QStringLiteral("0")));
    EXPECT_EQ(recorded->clients[QStringLiteral("0")], 2);
    EXPECT_EQ(recorded->sent[QStringLiteral("1")].size(), 1u);
}

TEST_F(TrackedSessionTest, TheHostGoingInactiveSuspendsEveryCounter)
{
    // This session never counted a run, so neither its own suspend nor the lifecycle event below
    // may add a device to the record.
    const auto idle = make();
    idle->suspend();
    const auto session = make();
    runTask(session->run({}, {}, QStringLiteral("a")));
    runTask(session->run({}, {}, QStringLiteral("b")));
    ApplicationLifecycle::applicationBecameInactive();
    // Waits on the size of the map, because looking up a device with the index operator would
    // insert an empty entry and falsify the count.
    ASSERT_TRUE(zindle::testing::runUntil([&] { return recorded->sent.size() == 2; }));
    // Goes past the 3-second delay to show that the flush scheduled by the run does not send the
    // same usage a second time.
    clock.advance(std::chrono::seconds(5));
    zindle::testing::runPending();
    EXPECT_EQ(recorded->sent[QStringLiteral("a")].size(), 1u);
}

TEST(InferenceFactories, InMemoryModelsAreUnavailable)
{
    try {
        inferenceSession(QByteArray("model"), SDKInfo{});
        // Reached only when nothing was thrown. FAIL records the failure and returns from the
        // test, so the handler below does not catch it.
        FAIL();
    } catch (const InferenceError& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Inference session unavailable: in-memory models need LiteRT (Android/Linux)"));
    }
}

} // namespace
} // namespace kvt
