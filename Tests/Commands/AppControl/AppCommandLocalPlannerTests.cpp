/*
 * Checks AppCommandLocalPlanner, which picks the next step from the goal's wording, the snapshot,
 * the previous step and the step index. There is no driver here: a check is one call for one
 * moment, and the test supplies the state the loop would have reached by then. The answer is a
 * next step, complete, or nullopt when the planner won't take the goal or the state doesn't fit
 * it. Longer goals are followed by raising the index and passing the step just done.
 */
#include "AppControlFixtures.h"
#include "Commands/AppControl/AppCommandLocalPlanner.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::button;
using testing::field;
using testing::snapshotOf;
using testing::toggle;
using Step = AppCommandStep;
using Chord = AppCommandKeyChord;

std::optional<AppCommandPlan> planFor(const QString& goal, const AppAccessibilitySnapshot& snapshot,
    std::optional<Step> previous = std::nullopt, int stepIndex = 0)
{
    AppCommandPlannerInput input{goal, snapshot, std::nullopt, {}, stepIndex};
    // The previous result gets the index before stepIndex, so callers that pass a step also pass a
    // stepIndex of 1 or more.
    if (previous)
        input.previousStep = AppCommandStepResult{stepIndex - 1, *previous, {}, true};
    return AppCommandLocalPlanner::plan(input);
}

const auto complete = std::optional(AppCommandPlan::complete());
std::optional<AppCommandPlan> next(Step step)
{
    return AppCommandPlan::next(std::move(step));
}

TEST(AppCommandLocalPlanner, turnsASwitchOnce)
{
    const auto off = snapshotOf({toggle(u"ax.0"_s, u"Dark Mode"_s, u"off"_s)});
    const auto on = snapshotOf({toggle(u"ax.0"_s, u"Dark Mode"_s, u"on"_s)});
    EXPECT_EQ(planFor(u"Turn on Dark Mode"_s, off), next({Step::Press{u"ax.0"_s}}));
    EXPECT_EQ(planFor(u"Turn on Dark Mode"_s, on, Step{Step::Press{u"ax.0"_s}}, 1), complete);
    // The switch is still off after the press, so the planner gives up instead of pressing again,
    // which could go on without end.
    EXPECT_EQ(planFor(u"turn on dark mode"_s, off, Step{Step::Press{u"ax.0"_s}}, 1), std::nullopt);
    // Already on, so no step is needed; letter case and repeated spaces in the goal make no
    // difference.
    EXPECT_EQ(planFor(u"enable dark   mode"_s, on), complete);
    EXPECT_EQ(planFor(u"turn on dark mode and bluetooth"_s, off), std::nullopt);
    EXPECT_EQ(planFor(u"make this bold"_s, snapshotOf({toggle(u"ax.1"_s, u"Bold"_s, u"off"_s)})),
        next({Step::Press{u"ax.1"_s}}));
    // "mixed" is neither on nor off, so the planner doesn't guess what a press would do.
    EXPECT_EQ(
        planFor(u"turn on Dark Mode"_s, snapshotOf({toggle(u"ax.0"_s, u"Dark Mode"_s, u"mixed"_s)})), std::nullopt);
}

TEST(AppCommandLocalPlanner, pressesAKeyFromTheFocus)
{
    const auto focused = snapshotOf({field(u"ax.0"_s, u"Name"_s, true), field(u"ax.1"_s, u"City"_s)});
    // A key goes to whatever has the focus, so the step carries that control's id.
    EXPECT_EQ(planFor(u"Shift-Tab"_s, focused), next({Step::KeyNavigation{u"ax.0"_s, Chord::shiftTab}}));
    EXPECT_EQ(planFor(u"previous field"_s, focused), next({Step::KeyNavigation{u"ax.0"_s, Chord::shiftTab}}));
    // The Tab moved the focus: the goal is reached, wherever the focus went.
    auto moved = snapshotOf({field(u"ax.0"_s, u"Name"_s), field(u"ax.1"_s, u"City"_s, true)});
    EXPECT_EQ(planFor(u"tab"_s, moved, Step{Step::KeyNavigation{u"ax.0"_s, Chord::tab}}, 1), complete);
    moved.focusedControlID.reset();
    EXPECT_EQ(planFor(u"tab"_s, moved, Step{Step::KeyNavigation{u"ax.0"_s, Chord::tab}}, 1), complete);
    // With no focus and no earlier step there is nothing to aim the key at.
    EXPECT_EQ(planFor(u"tab"_s, moved), std::nullopt);
    AppCommandControl secure = field(u"ax.0"_s, u"Password"_s, true);
    secure.secure = true;
    EXPECT_EQ(planFor(u"tab"_s, snapshotOf({secure})), std::nullopt);
    // Nothing has the focus, but a button bears the name, so the phrase becomes a click and not a
    // key.
    EXPECT_EQ(planFor(u"press enter"_s, snapshotOf({button(u"ax.3"_s, u"Enter"_s)})), next({Step::Click{u"ax.3"_s}}));
}

TEST(AppCommandLocalPlanner, scrollsOnePage)
{
    AppCommandControl list;
    list.id = u"ax.2"_s;
    list.role = u"AXList"_s;
    list.supportsScroll = true;
    AppCommandControl other = list;
    other.id = u"ax.3"_s;
    const Step down{Step::Scroll{u"ax.2"_s, AppCommandScrollDirection::down, 1}};
    EXPECT_EQ(planFor(u"scroll down"_s, snapshotOf({list})), next(down));
    // One page fulfils the goal, even though the snapshot looks the same as before.
    EXPECT_EQ(planFor(u"scroll down"_s, snapshotOf({list}), down, 1), complete);
    // Two lists can scroll and the goal names neither, so the planner doesn't choose between them.
    EXPECT_EQ(planFor(u"scroll down"_s, snapshotOf({list, other})), std::nullopt);
    EXPECT_EQ(planFor(u"Scroll down."_s, snapshotOf({list})), std::nullopt);
}

TEST(AppCommandLocalPlanner, clicksAFieldAndTypes)
{
    const QString goal = u"click the message field and type hi"_s;
    const auto unfocused = snapshotOf({field(u"ax.0"_s, u"Message"_s)});
    const auto focused = snapshotOf({field(u"ax.0"_s, u"Message"_s, true)});
    // The field already has the focus, but the goal asks for a click, so typing waits until that
    // is done.
    EXPECT_EQ(planFor(goal, focused), next({Step::Click{u"ax.0"_s}}));
    EXPECT_EQ(planFor(goal, focused, Step{Step::Click{u"ax.0"_s}}, 1), next({Step::EnterText{u"ax.0"_s, u"hi"_s}}));
    // The click is done but the focus did not follow, so the text would have no sure destination.
    EXPECT_EQ(planFor(goal, unfocused, Step{Step::Click{u"ax.0"_s}}, 1), std::nullopt);
    EXPECT_EQ(planFor(goal, focused, Step{Step::EnterText{u"ax.0"_s, u"hi"_s}}, 2), complete);
    // The same click is accepted as the previous step at index 1 but not at 2: index and previous
    // step have to agree.
    EXPECT_EQ(planFor(goal, focused, Step{Step::Click{u"ax.0"_s}}, 2), std::nullopt);

    const auto search = snapshotOf({field(u"ax.0"_s, u"Search"_s)});
    EXPECT_EQ(planFor(u"type hello in the search field"_s, search), next({Step::Click{u"ax.0"_s}}));
    EXPECT_EQ(planFor(u"type hello in the search field"_s, snapshotOf({field(u"ax.0"_s, u"Search"_s, true)})),
        next({Step::EnterText{u"ax.0"_s, u"hello"_s}}));
    EXPECT_EQ(planFor(u"type hello"_s, focused), next({Step::EnterText{u"ax.0"_s, u"hello"_s}}));
    EXPECT_EQ(planFor(u"type hello"_s, unfocused), std::nullopt);
    // "hello and send" could be text or two commands, so it is declined; the quotation marks in
    // the next check settle it as text.
    EXPECT_EQ(planFor(u"type hello and send"_s, focused), std::nullopt);
    EXPECT_EQ(planFor(u"type \"hello and send\""_s, focused), next({Step::EnterText{u"ax.0"_s, u"hello and send"_s}}));
    // Empty quotation marks still count as text, so the step enters an empty string and is not
    // refused.
    EXPECT_EQ(planFor(u"type \"\""_s, focused), next({Step::EnterText{u"ax.0"_s, u""_s}}));
}

TEST(AppCommandLocalPlanner, searchesThroughTheOneSearchField)
{
    // The goal is followed through its steps: click the search field, enter "cats", press Enter,
    // then complete at index 3, where the field no longer needs the focus.
    const QString goal = u"search for cats"_s;
    const auto idle = snapshotOf({field(u"ax.0"_s, u"Search"_s), button(u"ax.1"_s, u"Go"_s)});
    const auto focused = snapshotOf({field(u"ax.0"_s, u"Search"_s, true)});
    EXPECT_EQ(planFor(goal, idle), next({Step::Click{u"ax.0"_s}}));
    EXPECT_EQ(planFor(goal, focused, Step{Step::Click{u"ax.0"_s}}, 1), next({Step::EnterText{u"ax.0"_s, u"cats"_s}}));
    EXPECT_EQ(planFor(goal, focused, Step{Step::EnterText{u"ax.0"_s, u"cats"_s}}, 2),
        next({Step::KeyNavigation{u"ax.0"_s, Chord::enter}}));
    EXPECT_EQ(planFor(goal, idle, Step{Step::KeyNavigation{u"ax.0"_s, Chord::enter}}, 3), complete);
    // "Find" counts as a search field just as "Search" does, which makes two candidates and no
    // plan.
    EXPECT_EQ(planFor(goal, snapshotOf({field(u"ax.0"_s, u"Search"_s), field(u"ax.1"_s, u"Find"_s)})), std::nullopt);
}

TEST(AppCommandLocalPlanner, clicksANamedControl)
{
    const auto save = snapshotOf({button(u"ax.0"_s, u"Save"_s)});
    EXPECT_EQ(planFor(u"click Save"_s, save), next({Step::Click{u"ax.0"_s}}));
    EXPECT_EQ(planFor(u"click Save"_s, save, Step{Step::Click{u"ax.0"_s}}, 1), complete);
    // A click can make its own button disappear, for instance by closing a window, so completion
    // doesn't depend on finding it again.
    EXPECT_EQ(planFor(u"click Save"_s, snapshotOf({}), Step{Step::Click{u"ax.0"_s}}, 1), complete);
    EXPECT_EQ(planFor(u"tap OK"_s, snapshotOf({button(u"ax.4"_s, u"OK"_s)})), next({Step::Click{u"ax.4"_s}}));
    // An index above 0 with no previous step doesn't fit together, so even a plain click is not
    // planned.
    EXPECT_EQ(planFor(u"click Save"_s, save, std::nullopt, 1), std::nullopt);
    EXPECT_EQ(planFor(u"   "_s, save), std::nullopt);
    EXPECT_EQ(planFor(u"reply to this"_s, save), std::nullopt);
}

} // namespace
} // namespace zindle
