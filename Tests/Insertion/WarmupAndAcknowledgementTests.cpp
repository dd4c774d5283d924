/*
 * Tests the timed work around an insertion: the series of wakes sent to an app, and the polling
 * that decides whether a paste arrived. Both are driven by letting time pass between checks, so
 * the expected counts depend on the waits adding up as written.
 */
#include "InsertionFixture.h"

#include "Insertion/AccessibilityWarmupScheduler.h"
#include "Insertion/PasteAcknowledgement.h"

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

class Warmup : public InsertionFixture
{
protected:
    Warmup() { accessibility.apps[browserPid] = FakeElement::make(AccessibleRole::application, browserPid); }

    // Counts by process, so a wake sent to one app cannot satisfy an expectation about another.
    size_t wakesOf(qint64 pid) const
    {
        return size_t(std::count(accessibility.wakes.begin(), accessibility.wakes.end(), pid));
    }
};

} // namespace

TEST_F(Warmup, WakesAListedAppAtOnceAndAfterGrowingDelays)
{
    inserter.scheduleAccessibilityWarmup(browserApp);
    letTimePass(10ms);
    EXPECT_EQ(wakesOf(browserPid), 1u);
    letTimePass(4300ms);
    EXPECT_EQ(wakesOf(browserPid), 6u);
    EXPECT_FALSE(inserter.warmupScheduler().hasJob(browserPid));

    inserter.scheduleAccessibilityWarmup(editorApp);
    inserter.warmRunningApplications();
    letTimePass(5000ms);
    EXPECT_EQ(wakesOf(editorPid), 0u) << "an app that is not listed is never switched";
    EXPECT_TRUE(run(inserter.warmAccessibility(std::nullopt)) == false);
    EXPECT_EQ(wakesOf(editorPid), 0u);
}

TEST_F(Warmup, ANewSeriesReplacesTheOldAndAQuitAppStopsItsSeries)
{
    inserter.scheduleAccessibilityWarmup(browserApp);
    letTimePass(600ms); // the immediate wake and those at 0.15 s and 0.5 s
    inserter.scheduleAccessibilityWarmup(browserApp);
    letTimePass(600ms);
    // The restart begins with its own immediate wake: 3 from the old series and 3 from the new.
    EXPECT_EQ(wakesOf(browserPid), 6u);

    apps.apps = {editorApp};
    letTimePass(5000ms);
    EXPECT_EQ(wakesOf(browserPid), 6u);
    EXPECT_EQ(inserter.warmupScheduler().jobCount(), 0u);
}

TEST_F(Warmup, WithoutTheServiceJobsAreKeptButWakeNothingAndCancelAllEmptiesThem)
{
    accessibility.available = false;
    inserter.scheduleAccessibilityWarmup(browserApp);
    // The job is accepted even while the service is away; only its wakes are held back.
    EXPECT_TRUE(inserter.warmupScheduler().hasJob(browserPid));
    letTimePass(1000ms);
    EXPECT_EQ(wakesOf(browserPid), 0u);

    accessibility.available = true;
    inserter.warmupScheduler().cancelAll();
    EXPECT_EQ(inserter.warmupScheduler().jobCount(), 0u);
    letTimePass(5000ms);
    EXPECT_EQ(wakesOf(browserPid), 0u);
}

TEST_F(Warmup, AcknowledgementDecidesOnceAndFinishesOnce)
{
    // Both counters are captured by reference and shared; finishes runs on through all four
    // acknowledgements below.
    int checks = 0;
    int finishes = 0;
    // Up to 15 checks, 100 ms apart, the first after one interval. The second check succeeds, so
    // at 150 ms the outcome is still open and at 210 ms it is confirmed.
    auto holdsAtSecond =
        PasteAcknowledgement::start(15, 100ms, [&]() -> Task<bool> { co_return ++checks == 2; }, [&] { ++finishes; });
    letTimePass(150ms);
    EXPECT_EQ(holdsAtSecond->confirmed(), std::nullopt);
    letTimePass(60ms);
    EXPECT_EQ(holdsAtSecond->confirmed(), true);
    EXPECT_EQ(finishes, 1);

    auto never = PasteAcknowledgement::start(15, 100ms, []() -> Task<bool> { co_return false; }, [&] { ++finishes; });
    // At 1450 ms 14 checks have failed and one remains, so there is no verdict yet; the 15th, at
    // 1500 ms, settles it as false.
    letTimePass(1450ms);
    EXPECT_EQ(never->confirmed(), std::nullopt);
    letTimePass(60ms);
    EXPECT_EQ(never->confirmed(), false);

    // This check would succeed, but the cancel comes at 10 ms, before the first check at 100 ms,
    // and the verdict stays false afterwards.
    auto stopped = PasteAcknowledgement::start(15, 100ms, []() -> Task<bool> { co_return true; }, [&] { ++finishes; });
    // With no checks allowed the answer is false, although the check itself would say true.
    auto none = PasteAcknowledgement::start(0, 100ms, []() -> Task<bool> { co_return true; }, [&] { ++finishes; });
    letTimePass(10ms);
    stopped->cancel();
    letTimePass(500ms);
    EXPECT_EQ(stopped->confirmed(), false);
    EXPECT_EQ(none->confirmed(), false);
    // One finish for each way of ending: confirmed, run out, cancelled and no checks at all.
    EXPECT_EQ(finishes, 4);
}
