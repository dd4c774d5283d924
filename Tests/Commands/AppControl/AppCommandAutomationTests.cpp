/*
 * Drives AppCommandAutomation through its loop of observing an app, asking a planner for a step,
 * executing it and verifying the effect, with no real app behind it. ScriptedDriver plays the app:
 * its current snapshot is what the loop sees, and effect is how a step changes it. The fixture
 * runs the task on the event loop and moves the test clock by hand. Tests set up the snapshot and
 * effect first, then run a goal and look at the result, the error or the driver's counters, which
 * keep adding up over several runs in one test.
 */
#include "AppControlFixtures.h"
#include "Commands/AppControl/AppCommandAutomation.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::button;
using testing::field;
using testing::snapshotOf;
using Step = AppCommandStep;
using Error = AppCommandAutomationError;

// A driver over scripted snapshots: each observation shows `current`; executing a step calls `effect`.
class ScriptedDriver final : public AppCommandAXDriver
{
public:
    Task<AppCommandAXObservation> observe() override
    {
        ++observations;
        AppCommandAXObservation observation;
        observation.snapshot = current;
        observation.stateFingerprint = AppCommandAXObservation::stateFingerprintOf(current, std::nullopt);
        co_return observation;
    }
    Task<AppCommandAXExecution> execute(Step step, AppCommandAXObservation) override
    {
        // Recorded before the effect runs, so tests can read this list to prove that a refused
        // step never reached the driver.
        executed.push_back(step);
        if (effect)
            effect(step);
        co_return AppCommandAXExecution{u"Pressed it."_s};
    }
    Task<bool> verify(
        Step, AppCommandAXObservation before, AppCommandAXObservation after, AppCommandAXExecution) override
    {
        ++verifications;
        // Both conditions must hold: enough looks have been made, and the fingerprint has changed
        // since before the step.
        co_return verifications >= verifiedAt&& before.stateFingerprint != after.stateFingerprint;
    }

    AppAccessibilitySnapshot current;
    std::function<void(const Step&)> effect;
    std::vector<Step> executed;
    int observations = 0;
    int verifications = 0;
    // Compared with the running total of verify calls, which nothing resets. With 4, the first
    // three looks fail and the fourth can succeed.
    int verifiedAt = 1;
};

// Hands out the plans in order and answers complete once they run out, so scripted({}) ends a run
// without a step.
AppCommandPlanner scripted(std::vector<AppCommandPlan> plans)
{
    // Held by a shared pointer so that copies of the planner draw from one queue, and so that the
    // lambda's const call operator can still erase from it.
    auto queue = std::make_shared<std::vector<AppCommandPlan>>(std::move(plans));
    return [queue](AppCommandPlannerInput) -> Task<AppCommandPlan> {
        AppCommandPlan plan = queue->empty() ? AppCommandPlan::complete() : queue->front();
        if (!queue->empty())
            queue->erase(queue->begin());
        co_return plan;
    };
}

class AppCommandAutomationTest : public ::testing::Test
{
protected:
    // Runs the loop, moving the test clock over its verification pauses.
    AppCommandRunResult run(AppCommandAutomation& automation, QString goal, AppCommandPlanner planner)
    {
        auto spawned = spawn(automation.run(std::move(goal), std::move(planner)));
        // Allows 100 turns of 80 ms, or 8 seconds of test time, so a run that hangs fails the
        // check below instead of blocking the suite. Pending work runs before the clock moves, so
        // that a pause the task has just begun is there for the advance to end.
        for (int turn = 0; turn < 100 && !spawned.isDone(); ++turn) {
            testing::runPending();
            clock.advance(std::chrono::milliseconds(80));
        }
        // Lets the task finish if the last advance woke it.
        testing::runPending();
        EXPECT_TRUE(spawned.isDone());
        // An error thrown inside the task comes out here, which is what failure() relies on.
        return spawned.result();
    }

    // Returns the automation error that ended the run, so that a test can compare it. Exceptions
    // of other types pass through, and a run that ends without an error gives invalidGoal.
    Error failure(AppCommandAutomation& automation, QString goal, AppCommandPlanner planner)
    {
        try {
            run(automation, std::move(goal), std::move(planner));
        } catch (const Error& error) {
            return error;
        }
        return Error::simple(Error::Case::invalidGoal);
    }

    void pressFlipsTitle()
    {
        // Swaps stateDescription between "on" and "off" for the control the step names. Anything
        // other than "on", an empty state included, becomes "on", so plain buttons change too and
        // their clicks can be verified.
        driver.effect = [this](const Step& step) {
            for (AppCommandControl& control : driver.current.controls) {
                if (step.targetID() == control.id)
                    control.stateDescription = control.stateDescription == u"on"_s ? u"off"_s : u"on"_s;
            }
        };
    }

    testing::TestClock clock;
    ScriptedDriver driver;
};

TEST_F(AppCommandAutomationTest, recordsVerifiedStepsUntilComplete)
{
    driver.current = snapshotOf({testing::toggle(u"ax.0"_s, u"Wi-Fi"_s, u"off"_s)});
    pressFlipsTitle();
    driver.verifiedAt = 4; // the effect shows on the fourth look
    AppCommandAutomation automation(driver, {});
    const auto result = run(automation, u"  turn on wi-fi \n"_s,
        scripted({AppCommandPlan::next({Step::Press{u"ax.0"_s}}), AppCommandPlan::complete()}));
    ASSERT_EQ(result.steps.size(), 1u);
    // The summary joins the driver's own words with the state change seen between the two
    // snapshots.
    EXPECT_EQ(result.steps[0].summary, u"Pressed it. State changed off to on."_s);
    EXPECT_EQ(result.application.name, u"Notes"_s);
    EXPECT_EQ(driver.verifications, 4);

    const auto nothing = run(automation, u"look"_s, scripted({}));
    EXPECT_TRUE(nothing.steps.empty());
}

TEST_F(AppCommandAutomationTest, refusesBadGoalsAndEmptyApps)
{
    driver.current = snapshotOf({button(u"ax.0"_s, u"OK"_s)});
    AppCommandAutomation automation(driver, {});
    EXPECT_EQ(failure(automation, u" \n "_s, scripted({})).errorCase(), Error::Case::invalidGoal);
    // The longest goal accepted is 2000 characters, so 2001 is one too many.
    EXPECT_EQ(failure(automation, QString(2001, u'x'), scripted({})).errorCase(), Error::Case::invalidGoal);
    EXPECT_NO_THROW(run(automation, QString(2000, u'x'), scripted({})));
    driver.current = snapshotOf({});
    EXPECT_EQ(failure(automation, u"click OK"_s, scripted({})), Error::noAXControls(u"Notes"_s));
}

TEST_F(AppCommandAutomationTest, asksBeforeSendingAndDoesNothingWhenRefused)
{
    // "Sender" begins with "Send" but must not count as sending, so its click needs no
    // confirmation.
    driver.current = snapshotOf({button(u"ax.0"_s, u"Send"_s), button(u"ax.1"_s, u"Sender"_s)});
    pressFlipsTitle();
    std::vector<AppCommandConfirmationRequest> asked;
    // The callback captures this by reference, so setting it to true later changes the answer the
    // same automation gets.
    bool answer = false;
    AppCommandAutomation asking(driver, {}, [&](AppCommandConfirmationRequest request) -> Task<bool> {
        asked.push_back(request);
        co_return answer;
    });
    EXPECT_EQ(failure(asking, u"click send"_s, scripted({AppCommandPlan::next({Step::Click{u"ax.0"_s}})})),
        Error::confirmationDenied(AppCommandConsequence::send));
    EXPECT_TRUE(driver.executed.empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].control.id, u"ax.0"_s);

    // With no callback there is nobody to ask, so the error is confirmationRequired and not
    // confirmationDenied.
    AppCommandAutomation silent(driver, {});
    EXPECT_EQ(failure(silent, u"click send"_s, scripted({AppCommandPlan::next({Step::Click{u"ax.0"_s}})})),
        Error::confirmationRequired(AppCommandConsequence::send));
    EXPECT_TRUE(driver.executed.empty());
    run(silent, u"click sender"_s, scripted({AppCommandPlan::next({Step::Click{u"ax.1"_s}})}));
    EXPECT_EQ(driver.executed.size(), 1u);

    answer = true;
    run(asking, u"click send"_s, scripted({AppCommandPlan::next({Step::Click{u"ax.0"_s}})}));
    // The list now holds the unconfirmed "Sender" click and this confirmed send.
    EXPECT_EQ(driver.executed.size(), 2u);
}

TEST_F(AppCommandAutomationTest, checksTheTargetBeforeActing)
{
    driver.current = snapshotOf({field(u"ax.0"_s, u"Name"_s), button(u"ax.1"_s, u"Delete"_s)});
    AppCommandAutomation automation(driver, {});
    const auto one = [](Step step) { return scripted({AppCommandPlan::next(std::move(step))}); };
    EXPECT_EQ(failure(automation, u"type"_s, one({Step::EnterText{u"ax.0"_s, u"x"_s}})).errorCase(),
        Error::Case::focusChanged);
    EXPECT_EQ(failure(automation, u"scroll"_s, one({Step::Scroll{u"ax.1"_s, AppCommandScrollDirection::up, 5}})),
        Error::unsupportedAction(u"scroll page count"_s));
    EXPECT_EQ(failure(automation, u"click"_s, one({Step::Click{u"ax.9"_s}})), Error::targetNotFound(u"ax.9"_s));
    driver.current.controls[0].secure = true;
    // The field gets the focus so that its secure flag, and not a missing focus, is what stops the
    // typing.
    driver.current.focusedControlID = u"ax.0"_s;
    EXPECT_EQ(failure(automation, u"type"_s, one({Step::EnterText{u"ax.0"_s, u"x"_s}})).errorCase(),
        Error::Case::secureInput);
    driver.current.controls[0].secure = false;
    driver.current.focusedControlID = u"ax.1"_s;
    // A tab on a Delete button needs no confirmation; enter on it does.
    driver.effect = [this](const Step&) { driver.current.focusedControlID = u"ax.0"_s; };
    EXPECT_NO_THROW(run(automation, u"tab"_s, one({Step::KeyNavigation{u"ax.1"_s, AppCommandKeyChord::tab}})));
    // The Tab's effect moved the focus to the field, so it is put back on Delete. Enter names no
    // target here and is judged by the focused control.
    driver.current.focusedControlID = u"ax.1"_s;
    EXPECT_EQ(failure(automation, u"enter"_s, one({Step::KeyNavigation{std::nullopt, AppCommandKeyChord::enter}})),
        Error::confirmationRequired(AppCommandConsequence::deletion));
}

TEST_F(AppCommandAutomationTest, stopsAtTheLimitsAndWhenTheAppChanges)
{
    driver.current = snapshotOf({testing::toggle(u"ax.0"_s, u"Bold"_s, u"off"_s)});
    pressFlipsTitle();
    AppCommandAutomation automation(driver, {});
    const AppCommandPlanner forever = [](AppCommandPlannerInput) -> Task<AppCommandPlan> {
        co_return AppCommandPlan::next({Step::Press{u"ax.0"_s}});
    };
    // The presses keep flipping the state and so pass verification, which leaves the step limit to
    // end the run: twelve steps execute and a thirteenth does not.
    EXPECT_EQ(failure(automation, u"keep going"_s, forever), Error::maxStepsExceeded(12));
    EXPECT_EQ(driver.executed.size(), 12u);

    // Without an effect the press still executes, but the fingerprint stays the same and
    // verification can't succeed.
    driver.effect = {};
    EXPECT_EQ(failure(automation, u"press"_s, forever), Error::verificationFailed(u"Pressed it."_s));

    const AppCommandPlanner switching = [this](AppCommandPlannerInput) -> Task<AppCommandPlan> {
        // The process id changes while the planner is at work, so the step it returns was planned
        // for a different process than the one now in front of the driver.
        driver.current.application.pid = 7;
        co_return AppCommandPlan::next({Step::Press{u"ax.0"_s}});
    };
    EXPECT_EQ(failure(automation, u"press"_s, switching).errorCase(), Error::Case::appChanged);

    const AppCommandPlanner failing = [](AppCommandPlannerInput) -> Task<AppCommandPlan> {
        throw Failure(u"Turn on natural commands in General to understand this request with Qarv."_s);
        // Never reached, but it makes the lambda a coroutine, so the throw happens inside the
        // task's body and not in an ordinary function call.
        co_return AppCommandPlan::complete();
    };
    EXPECT_EQ(failure(automation, u"press"_s, failing).sentence(),
        u"The command planner failed: Turn on natural commands in General to understand this request with Qarv."_s);
}

} // namespace
} // namespace zindle
