/*
 * Tests when the inserter wakes an app's accessibility: at once, then on a series of delays, and
 * only for listed apps that are still running. Wakes are counted per process from the fake's log,
 * while the scheduler is asked which jobs remain.
 */
#include "InsertionFixture.h"

#include "Insertion/AccessibilityWarmupScheduler.h"

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

class Warmup : public InsertionFixture
{
protected:
    Warmup() { accessibility.apps[browserPid] = FakeElement::make(AccessibleRole::application, browserPid); }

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
    // One immediate wake and five delayed ones within 4.31 s; the finished series then drops its
    // job.
    EXPECT_EQ(wakesOf(browserPid), 6u);
    EXPECT_FALSE(inserter.warmupScheduler().hasJob(browserPid));

    inserter.scheduleAccessibilityWarmup(editorApp);
    inserter.warmRunningApplications();
    // Longer than a whole series, so a count of zero cannot merely mean that it is too early.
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
    // Three wakes from each series, 3 + 3 = 6.
    EXPECT_EQ(wakesOf(browserPid), 6u);

    // The browser is no longer running, so the three wakes left in the second series must not
    // come.
    apps.apps = {editorApp};
    letTimePass(5000ms);
    EXPECT_EQ(wakesOf(browserPid), 6u);
    EXPECT_EQ(inserter.warmupScheduler().jobCount(), 0u);
}

TEST_F(Warmup, WithoutTheServiceJobsAreKeptButWakeNothingAndCancelAllEmptiesThem)
{
    accessibility.available = false;
    inserter.scheduleAccessibilityWarmup(browserApp);
    EXPECT_TRUE(inserter.warmupScheduler().hasJob(browserPid));
    letTimePass(1000ms);
    EXPECT_EQ(wakesOf(browserPid), 0u);

    // The service returns before the cancel, so the silence afterwards is due to cancelAll() and
    // not to a missing service.
    accessibility.available = true;
    inserter.warmupScheduler().cancelAll();
    EXPECT_EQ(inserter.warmupScheduler().jobCount(), 0u);
    letTimePass(5000ms);
    EXPECT_EQ(wakesOf(browserPid), 0u);
}
