/*
 * Drives running applications from a goal in words to its effect in their window. The fixture
 * starts a program and waits until it is in front and shows enough controls, then a test hands
 * goals to run(), which plans them with the local planner alone and returns the step summaries as
 * one string. Tests on the Qt program also check what it printed, so a summary that reports
 * success without an effect does not pass. The fixture's driver and process are shared by these
 * steps, so one program runs at a time.
 */
#include "Commands/AppControl/AppCommandAutomation.h"
#include "Commands/AppControl/AppCommandLocalPlanner.h"
#include "Commands/AppControl/DesktopAccessibilityDriver.h"
#include "Doubles/RunLoop.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/X11/X11KeyTyping.h"
#include "Linux/X11/X11RunningApps.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::runUntil;

class AppControlDesktopTest : public ::testing::Test
{
protected:
    // The 4 is a minimum, as start() waits for at least that many controls.
    void SetUp() override { start(QStringLiteral(ZINDLE_CONTROLLED_APP), {}, 4); }

    // Starts the program and waits until its tree shows `controls` controls in front.
    void start(const QString& program, const QStringList& arguments, size_t controls)
    {
        // A failed ASSERT leaves only start() itself; when SetUp made the call, gtest then skips
        // the test body.
        ASSERT_TRUE(apps && keys) << "no X11 or XTest";
        // Errors go to the test's log, while standard output stays captured for printed().
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(program, arguments);
        // The window must belong to the started process itself: one shown by a child process would
        // never match this pid.
        ASSERT_TRUE(runUntil([&] {
            const auto front = apps->frontmost();
            return front && front->pid == app.processId();
        })) << "the app never came to the front";
        // The tree is complete once the last control can be found.
        ASSERT_TRUE(runUntil([&] {
            // observe() can throw while the app is still coming up; that counts as "not yet", so
            // the wait goes on.
            try {
                const auto observation = testing::runTask(driver.observe());
                return observation.snapshot.controls.size() >= controls;
            } catch (const Failure&) {
                return false;
            }
        }));
    }

    void TearDown() override
    {
        app.kill();
        app.waitForFinished();
    }

    // Gives the summaries joined by spaces, an empty string when no step was needed, or "! " and
    // the failure's sentence, so one comparison covers success and refusal alike.
    QString run(const QString& goal, AppCommandConfirmationHandler confirm = {})
    {
        AppCommandAutomation automation(driver, {}, std::move(confirm));
        const AppCommandPlanner planner = [](AppCommandPlannerInput input) -> Task<AppCommandPlan> {
            // No model stands behind the local planner: a goal it can't plan ends as a Failure.
            if (auto plan = AppCommandLocalPlanner::plan(input))
                co_return *plan;
            throw Failure(u"no local plan"_s);
        };
        try {
            const auto result = testing::runTask(automation.run(goal, planner), std::chrono::seconds(60));
            QStringList summaries;
            for (const auto& step : result.steps)
                summaries.append(step.summary);
            return summaries.join(u' ');
        } catch (const Failure& failure) {
            return u"! "_s + failure.sentence();
        }
    }

    QString printed()
    {
        // Each read empties the process's buffer, so the text is gathered in `output`; a word that
        // arrives in two reads is still found.
        output += QString::fromUtf8(app.readAllStandardOutput());
        return output;
    }

    AtSpiAccessibility accessibility;
    std::unique_ptr<X11RunningApps> apps = X11RunningApps::create();
    std::unique_ptr<X11KeyTyping> keys = X11KeyTyping::create();
    // Built from the three members above, so it must stay declared after them.
    DesktopAccessibilityDriver driver{accessibility, *apps, keys.get()};
    QProcess app;
    QString output;
};

TEST_F(AppControlDesktopTest, pressesTogglesTypesAndTabsInAQtApp)
{
    EXPECT_EQ(run(u"click Save"_s), u"Pressed Save."_s);
    // The press can return before the app's line has come through the pipe, hence the wait.
    EXPECT_TRUE(runUntil([&] { return printed().contains(u"saved"_s); }));
    EXPECT_EQ(run(u"turn on Dark Mode"_s), u"Pressed Dark Mode. State changed off to on."_s);
    EXPECT_EQ(run(u"turn on Dark Mode"_s), QString()); // already on: nothing to do
    EXPECT_EQ(run(u"click the name field and type Ada Lovelace"_s), u"Pressed Name. Entered text into Name."_s);
    EXPECT_TRUE(runUntil([&] { return printed().contains(u"name Ada Lovelace"_s); })) << printed().toStdString();
    EXPECT_EQ(run(u"tab"_s), u"Used tab navigation."_s);
}

// A GTK form: GTK 3 on Debian 12, GTK 4 on Debian 13.
class GtkAppControlDesktopTest : public AppControlDesktopTest
{
protected:
    // Replaces the base SetUp without calling it, so the Qt app never starts.
    void SetUp() override
    {
        start(u"zenity"_s, {u"--forms"_s, u"--title=Form"_s, u"--add-entry=Name"_s, u"--add-entry=City"_s}, 3);
    }
};

TEST_F(GtkAppControlDesktopTest, typesIntoTheFocusedEntryAndTabsOn)
{
    const auto before = testing::runTask(driver.observe());
    // The goal below names no field, so the form must already have given one the focus.
    ASSERT_TRUE(before.snapshot.focusedControl()) << "no focused entry";
    EXPECT_TRUE(before.snapshot.focusedControl()->enabled);
    EXPECT_EQ(run(u"type Ada"_s),
        u"Entered text into "_s + before.snapshot.focusedControl()->title.value_or(u"AXTextField"_s) + u"."_s);
    const auto typed = testing::runTask(driver.observe());
    // Observations carry a fingerprint of the value, not its text; equality means the entry holds
    // exactly "Ada". The lookup relies on the control keeping its id from one observation to the
    // next.
    EXPECT_EQ(typed.valueFingerprints.at(*before.snapshot.focusedControlID), valueFingerprint(u"Ada"_s));
    EXPECT_EQ(run(u"tab"_s), u"Used tab navigation."_s);
    EXPECT_NE(testing::runTask(driver.observe()).snapshot.focusedControlID, before.snapshot.focusedControlID);
}

// Each toolkit keeps rows that are scrolled out of view marked as showing, so a scroll is told from the scroll bar.
TEST_F(AppControlDesktopTest, scrollsAQtAreaAndAGtkListByAPage)
{
    // Skips the planner and executes one scroll step on the first scrollable control of that role.
    // Without one it returns, say, "no AXTable", which shows in the failed comparison.
    const auto scrollDown = [&](const QString& role) {
        const auto observation = testing::runTask(driver.observe());
        const auto& controls = observation.snapshot.controls;
        const auto area = std::find_if(controls.begin(), controls.end(),
            [&](const AppCommandControl& control) { return control.role == role && control.supportsScroll; });
        if (area == controls.end())
            return u"no "_s + role;
        return testing::runTask(
            driver.execute({AppCommandStep::Scroll{area->id, AppCommandScrollDirection::down, 2}}, observation))
            .summary;
    };
    EXPECT_EQ(scrollDown(u"AXScrollArea"_s), u"Scrolled down."_s);
    // The app prints this only when its scroll bar's value changes, so the area did move.
    EXPECT_TRUE(runUntil([&] { return printed().contains(u"scrolled to "_s); })) << printed().toStdString();

    // The same QProcess starts the next program, which it can't do while the first still runs.
    app.kill();
    app.waitForFinished();
    QStringList rows{u"--list"_s, u"--title=Rows"_s, u"--height=300"_s, u"--column=Row"_s};
    for (int row = 1; row <= 60; ++row)
        rows.append(u"Row %1"_s.arg(row));
    start(u"zenity"_s, rows, 3);
    EXPECT_EQ(scrollDown(u"AXTable"_s), u"Scrolled down."_s);
}

TEST_F(AppControlDesktopTest, sendsNothingWhenTheUserRefuses)
{
    int asked = 0;
    EXPECT_EQ(run(u"click Send"_s,
                  [&](AppCommandConfirmationRequest) -> Task<bool> {
                      ++asked;
                      co_return false;
                  }),
        u"! The requested send action was not confirmed."_s);
    // The handler was asked, and only once, so the refusal came from its answer.
    EXPECT_EQ(asked, 1);
    // Lets pending events run first, so that a press sent in spite of the refusal has a chance to
    // show.
    testing::runPending();
    EXPECT_FALSE(printed().contains(u"sent"_s));
}

} // namespace
} // namespace zindle
