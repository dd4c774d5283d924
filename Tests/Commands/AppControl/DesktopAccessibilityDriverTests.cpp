/*
 * Runs the desktop accessibility driver against a fake element tree, fake running apps and
 * recorded keystrokes, so no real desktop is involved. Some tests observe or execute one step
 * directly; others send a goal through the automation with the local planner and compare the step
 * summaries as one string. The fakes carry hooks that change the tree while a step runs, such as
 * moving the focus or renaming a row, and the expected results depend on those changes. Waits
 * inside the driver and the automation are let through by advancing the test clock.
 */
#include "Commands/AppControl/AppCommandAutomation.h"
#include "Commands/AppControl/AppCommandLocalPlanner.h"
#include "Commands/AppControl/DesktopAccessibilityDriver.h"
#include "Doubles/FakeAccessibility.h"
#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle {
namespace {

using testing::FakeElement;
using S = AccessibleState;
using Error = AppCommandAutomationError;

// Stands in for the keyboard. Each call is recorded first and its hook run after that, before the
// call reports success, so a test can change the focus as if the key had caused it and still find
// the key in the record.
class RecordingKeys final : public KeyTyping
{
public:
    Task<bool> sendChord(AppCommandKeyChord chord) override
    {
        chords.push_back(chord);
        if (onChord)
            onChord(chord);
        co_return true;
    }
    Task<bool> typeText(QString text) override
    {
        typed.append(text);
        if (onType)
            onType(text);
        co_return true;
    }
    Task<bool> selectAddressBar() override
    {
        // The marker goes into the same list as the typed text, so one comparison shows both that
        // the bar was selected and that this came before the typing.
        typed.append(u"<select>"_s);
        if (onSelect)
            onSelect();
        co_return true;
    }
    std::vector<AppCommandKeyChord> chords;
    QStringList typed;
    std::function<void(AppCommandKeyChord)> onChord;
    std::function<void(const QString&)> onType;
    std::function<void()> onSelect;
};

// A window with a hidden menu, a filler holding Save, Dark Mode and a name field, and a password field.
class DesktopAccessibilityDriverTest : public ::testing::Test
{
protected:
    // The order of the add calls fixes the control IDs, which are paths of child positions under
    // the window: the menu is 0, the filler 1 and the password field 2. Save, Dark Mode and Name
    // are the filler's children, hence ax.1.0, ax.1.1 and ax.1.2. A child that a test adds to the
    // window later becomes ax.3. Inserting an element here shifts the IDs written out in the
    // tests.
    DesktopAccessibilityDriverTest()
    {
        constexpr qint64 pid = 7;
        const AccessibleStates shown = S::showing | S::enabled;
        app = FakeElement::make(AccessibleRole::application, pid);
        window = app->add(FakeElement::make(AccessibleRole::window, pid, shown | S::active));
        app->activeWindow = window;
        // Enabled but without the showing state, which is what keeps Quit out of the observed
        // controls.
        auto menu = window->add(FakeElement::make(AccessibleRole::other, pid, S::enabled));
        menu->kindName = u"menu item"_s;
        menu->title = u"Quit"_s;
        auto filler = window->add(FakeElement::make(AccessibleRole::other, pid, shown));
        filler->kindName = u"filler"_s;
        save = filler->add(FakeElement::make(AccessibleRole::other, pid, shown));
        save->kindName = u"push button"_s;
        save->title = u"Save"_s;
        save->actionNames = {u"click"_s};
        // The press is recorded and also leaves a mark in the tree, the new title, so the window
        // differs before and after the step.
        save->onAction = [this](const QString& action) {
            clicked.append(action);
            save->title = u"Saved"_s;
            return true;
        };
        darkMode = filler->add(FakeElement::make(AccessibleRole::other, pid, shown));
        darkMode->kindName = u"check box"_s;
        darkMode->title = u"Dark Mode"_s;
        darkMode->actionNames = {u"click"_s};
        darkMode->onAction = [this](const QString&) {
            // Adds the checked flag and never clears it: a first press turns the box on, and a
            // second would leave it on.
            darkMode->stateSet = *darkMode->stateSet | S::checked;
            return true;
        };
        name = filler->add(FakeElement::make(AccessibleRole::textField, pid, shown | S::editable | S::focusable));
        name->kindName = u"text"_s;
        name->title = u"Name"_s;
        name->content = u"Ada"_s;
        // An empty selection at position 3, the caret right behind "Ada". Typed text is therefore
        // expected to be appended, as in "Ada" followed by the new characters.
        name->selected = TextRange{3, 0};
        name->actionNames = {u"activate"_s};
        password = window->add(FakeElement::make(AccessibleRole::passwordText, pid, shown | S::editable));
        password->kindName = u"password text"_s;
        password->title = u"Password"_s;
        password->content = u"secret"_s;
        accessibility.apps[pid] = app;
        apps.apps = {{pid, u"Editor"_s, u"org.example.Editor.desktop"_s, 1}};
        // The front app is a copy of the list entry. A test that changes the entry has to assign
        // it to front again, or the driver still sees the old one there.
        apps.front = apps.apps.front();
    }

    // Moves the focus the way a desktop would: the flag is cleared on the three elements the tests
    // focus, set on the new one, and both the app and the window point to it. An element outside
    // those three would keep its flag when the focus moves on.
    void focus(const std::shared_ptr<FakeElement>& element)
    {
        for (const auto& each : {name, password, save})
            each->stateSet = *each->stateSet & ~AccessibleStates(S::focused);
        element->stateSet = *element->stateSet | S::focused;
        app->focus = element;
        window->focus = element;
    }

    AppCommandAXObservation observe() { return testing::runTask(driver.observe()); }

    // Plays a goal through to its end and returns text either way: the step summaries joined by
    // spaces, or "! " and the failure's sentence. A goal the local planner can't handle raises "no
    // plan", which comes back inside the automation's own planner error.
    QString run(const QString& goal)
    {
        AppCommandAutomation automation(driver, {});
        const AppCommandPlanner planner = [](AppCommandPlannerInput input) -> Task<AppCommandPlan> {
            if (auto plan = AppCommandLocalPlanner::plan(input))
                co_return *plan;
            throw Failure(u"no plan"_s);
        };
        auto spawned = spawn(automation.run(goal, planner));
        // Pending work runs before each 80 ms step of the clock, so waits between steps can end.
        // The limit of 50 turns allows 4 seconds of test time and keeps a stuck run from looping
        // forever.
        for (int turn = 0; turn < 50 && !spawned.isDone(); ++turn) {
            testing::runPending();
            clock.advance(80ms);
        }
        try {
            const auto result = spawned.result();
            QStringList summaries;
            for (const auto& step : result.steps)
                summaries.append(step.summary);
            return summaries.join(u' ');
        } catch (const Failure& failure) {
            return u"! "_s + failure.sentence();
        }
    }

    testing::TestClock clock;
    testing::FakeAccessibility accessibility;
    testing::FakeRunningApps apps;
    RecordingKeys keys;
    // Members are built in the order they are declared and destroyed in reverse, so the fakes must
    // stand above the driver that is handed them.
    DesktopAccessibilityDriver driver{accessibility, apps, &keys};
    std::shared_ptr<FakeElement> app, window, save, darkMode, name, password;
    QStringList clicked;
};

TEST_F(DesktopAccessibilityDriverTest, readsTheShowingControlsOfTheFocusedWindow)
{
    focus(name);
    const auto observation = observe();
    QStringList described;
    for (const AppCommandControl& control : observation.snapshot.controls)
        described.append(control.id + u' ' + control.semanticDescription());
    // The password field offers nothing to press or fill, so it is no control; the closed menu is not showing.
    EXPECT_EQ(described,
        (QStringList{u"ax.1.0 AXButton | title: Save | pressable"_s,
            u"ax.1.1 AXCheckBox | title: Dark Mode | pressable | state: off"_s,
            u"ax.1.2 AXTextField | title: Name | editable | focused"_s}));
    EXPECT_EQ(observation.snapshot.focusedControlID, u"ax.1.2"_s);
    EXPECT_EQ(observation.valueFingerprints.at(u"ax.1.2"_s), valueFingerprint(u"Ada"_s));
    // Even a fingerprint of the password's content would be a trace of it, so none is expected
    // under the password field's path.
    EXPECT_FALSE(observation.valueFingerprints.contains(u"ax.2"_s));
    EXPECT_EQ(observation.snapshot.application.bundleID, u"org.example.Editor.desktop"_s);

    accessibility.available = false;
    EXPECT_THROW(observe(), Error);
    // Switched back on so that the missing front app is the one thing left to fail on in the next
    // observation.
    accessibility.available = true;
    apps.front.reset();
    try {
        observe();
    } catch (const Error& error) {
        EXPECT_EQ(error.errorCase(), Error::Case::noFrontmostApplication);
    }
}

// The runs share one tree and build on each other: the focus, the field's content and the hooks
// left by one step are the starting point of the next, so their order matters.
TEST_F(DesktopAccessibilityDriverTest, carriesOutVerifiedStepsInTheApp)
{
    focus(name);
    EXPECT_EQ(run(u"click Save"_s), u"Pressed Save."_s);
    EXPECT_EQ(clicked, (QStringList{u"click"_s}));
    // The summary names the change of state, off to on, which comes from the checked flag the fake
    // adds when pressed.
    EXPECT_EQ(run(u"turn on dark mode"_s), u"Pressed Dark Mode. State changed off to on."_s);
    EXPECT_EQ(run(u"type Lovelace"_s), u"Entered text into Name."_s);
    // In an ordinary app the text arrives as a single edit of the element itself. No keystrokes
    // are involved, which the empty keys.typed at the end of the test confirms.
    EXPECT_EQ(name->edits, (std::vector<QString>{u"Lovelace"_s}));
    // The field has the focus already: clicking it is verified by the focus staying there, and the text follows.
    name->content = u""_s;
    name->selected = TextRange{0, 0};
    EXPECT_EQ(run(u"click the name field and type Grace"_s), u"Pressed Name. Entered text into Name."_s);
    EXPECT_EQ(name->edits.back(), u"Grace"_s);
    // The focus is elsewhere and the field has no onGrabFocus hook yet, so it can't be focused.
    // The run ends with that error instead of going on to the text.
    focus(save);
    EXPECT_EQ(run(u"click the name field and type Grace"_s),
        u"! This app does not support the requested action: focus ax.1.2."_s);
    // A field that offers only "activate" (Enter) is clicked by taking the focus, never by its action.
    name->onGrabFocus = [this] {
        focus(name);
        return true;
    };
    EXPECT_EQ(run(u"click the name field and type Hopper"_s), u"Pressed Name. Entered text into Name."_s);
    EXPECT_EQ(name->edits.back(), u"Hopper"_s);
    // Save's handler is what fills this list, so a single entry means that none of the later runs
    // pressed Save again.
    EXPECT_EQ(clicked, (QStringList{u"click"_s}));
    focus(name);
    // Plays the part of the app's tab order: the key lands the focus on the password field. That
    // field is no control, so the next goal to type finds nowhere to put its text and no plan is
    // made.
    keys.onChord = [this](AppCommandKeyChord) { focus(password); };
    EXPECT_EQ(run(u"tab"_s), u"Used tab navigation."_s);
    EXPECT_EQ(keys.chords, (std::vector{AppCommandKeyChord::tab}));
    EXPECT_EQ(run(u"type hunter2"_s), u"! The command planner failed: no plan"_s); // never into the password
    EXPECT_TRUE(keys.typed.isEmpty());
}

TEST_F(DesktopAccessibilityDriverTest, typesIntoBrowsersInChunksWhileTheFieldKeepsTheFocus)
{
    // The bundle ID is what makes this a browser; the element tree stays as it was.
    apps.apps.front().bundleID = u"firefox.desktop"_s;
    apps.front = apps.apps.front();
    focus(name);
    // A browser is first asked to build its tree, and given the time to.
    auto woken = spawn(driver.observe());
    testing::runPending();
    // With no time passed the observation is still waiting. It finishes once the clock has moved
    // 2.1 seconds.
    EXPECT_FALSE(woken.isDone());
    clock.advance(2100ms);
    ASSERT_TRUE(testing::runUntil([&] { return woken.isDone(); }));
    EXPECT_EQ(accessibility.wakes, (std::vector<qint64>{7}));
    // Goes straight to the driver, without planner or automation, and observes anew each time so
    // the step is executed against the tree as it stands at that moment.
    const auto enter = [&](const QString& text) {
        const auto observation = observe();
        return testing::runTask(driver.execute({AppCommandStep::EnterText{u"ax.1.2"_s, text}}, observation));
    };
    // Never through the field's own editing: 130 units go as 64, 64 and 2, and a pair across 64 moves whole.
    const QString long130 = QString(130, u'a');
    const auto typed = enter(long130);
    EXPECT_EQ(typed.summary, u"Typed text into Name."_s);
    // The recorded keys never reach the fake field, whose content stays "Ada". The fingerprint is
    // thus a prediction made from the old value, the caret at 3 and the text: 3 + 130 = 133 units.
    EXPECT_EQ(typed.expectedValueFingerprint, valueFingerprint(u"Ada"_s + long130));
    EXPECT_EQ(keys.typed, (QStringList{QString(64, u'a'), QString(64, u'a'), u"aa"_s}));
    EXPECT_TRUE(name->edits.empty());
    keys.typed.clear();
    // The emoji takes two UTF-16 units, the 64th and 65th. A cut after 64 would leave half a
    // character in each chunk, so the first chunk ends at 63 and the second holds the pair and
    // "c", 3 units.
    const QString emoji = QString(63, u'b') + u"😀"_s + u"c"_s;
    enter(emoji);
    EXPECT_EQ(keys.typed, (QStringList{QString(63, u'b'), u"😀c"_s}));

    // The focus moving away while a chunk is typed stops the rest; what was typed stays.
    keys.typed.clear();
    // Fires while the first chunk is being typed. The focus has to be checked again before the
    // second chunk, or the remaining 66 units would land in Save.
    keys.onType = [this](const QString&) { focus(save); };
    try {
        enter(long130);
        ADD_FAILURE() << "typed on after the focus moved";
    } catch (const Error& error) {
        EXPECT_EQ(error.errorCase(), Error::Case::focusChanged);
    }
    EXPECT_EQ(keys.typed.size(), 1);
    // Without this the hook would take the focus away again during the address bar check below.
    keys.onType = nullptr;

    // The address bar is selected whole first, so the text becomes its value.
    focus(name);
    // The new title is the one change to the element, and it is enough to have the field treated
    // as an address bar.
    name->title = u"Search or enter address"_s;
    keys.typed.clear();
    const auto address = enter(u"example.com"_s);
    EXPECT_EQ(keys.typed, (QStringList{u"<select>"_s, u"example.com"_s}));
    // The old content "Ada" is gone from the expected value, unlike in the plain field above,
    // because the selection is replaced.
    EXPECT_EQ(address.expectedValueFingerprint, valueFingerprint(u"example.com"_s));
}

// The fake list keeps a position and renames its row on each page, so a successful scroll shows in
// the tree. The position starts at 1: down makes it 11, left takes it back to 1, and up would make
// it -9, which the hook reports as a failure.
TEST_F(DesktopAccessibilityDriverTest, scrollsAContainerByPagesThroughItsScrollBar)
{
    auto list = window->add(FakeElement::make(AccessibleRole::other, 7, S::showing | S::enabled));
    list->kindName = u"scroll pane"_s;
    list->title = u"Messages"_s;
    auto row = list->add(FakeElement::make(AccessibleRole::other, 7, S::showing | S::enabled));
    row->kindName = u"label"_s;
    row->title = u"Row 1"_s;
    int firstRow = 1;
    std::vector<std::pair<Qt::Orientation, bool>> pages;
    list->onScrollPage = [&](Qt::Orientation orientation, bool forward) {
        pages.emplace_back(orientation, forward);
        firstRow += forward ? 10 : -10;
        row->title = u"Row %1"_s.arg(firstRow);
        return firstRow > 0;
    };
    focus(name);
    // The goal's lower-case "messages" has to find the pane titled "Messages".
    EXPECT_EQ(run(u"scroll down in messages"_s), u"Scrolled down."_s);
    EXPECT_EQ(run(u"scroll left in messages"_s), u"Scrolled left."_s);
    EXPECT_EQ(pages, (std::vector<std::pair<Qt::Orientation, bool>>{{Qt::Vertical, true}, {Qt::Horizontal, false}}));
    // At the top the scroll bar cannot move, and the step fails rather than passing for done.
    EXPECT_EQ(run(u"scroll up in messages"_s),
        u"! This app does not support the requested action: AXScrollUpByPage (-25200)."_s);
    // A list that can't be scrolled at all ends in the same kind of error as one that is at its
    // end, naming the direction asked for.
    list->onScrollPage = nullptr;
    EXPECT_EQ(run(u"scroll down in messages"_s),
        u"! This app does not support the requested action: AXScrollDownByPage (-25200)."_s);
}

TEST_F(DesktopAccessibilityDriverTest, readsRolesAndStatesTheWayThePlannersMatchThem)
{
    // One element to add and the description expected of it. A value of nullopt leaves the element
    // without content.
    struct Case
    {
        const char* roleName;
        AccessibleStates states;
        std::optional<QString> value;
        const char* described;
    };
    const AccessibleStates shown = S::showing | S::enabled;
    // Each row differs in role, state or value. Pressed reads as "on" and indeterminate as
    // "mixed"; a selectable button that isn't selected says so, while the selected one has no
    // state text. Slider values are written as decimals, so "50" becomes 50.0 and "0.25" stays as
    // it is.
    const Case cases[] = {
        {"text", shown | S::editable | S::multiLine, std::nullopt, "AXTextArea | title: Item | editable"},
        {"toggle button", shown | S::pressed, std::nullopt, "AXCheckBox | title: Item | pressable | state: on"},
        {"check box", shown | S::indeterminate, std::nullopt, "AXCheckBox | title: Item | pressable | state: mixed"},
        {"push button", shown | S::selectable, std::nullopt,
            "AXButton | title: Item | pressable | state: not selected"},
        {"push button", shown | S::selected, std::nullopt, "AXButton | title: Item | pressable"},
        {"slider", shown | S::focused, u"50"_s, "AXSlider | title: Item | focused | state: value 50.0"},
        {"slider", shown | S::focused, u"0.25"_s, "AXSlider | title: Item | focused | state: value 0.25"},
    };
    // A field named only by the label beside it, a tooltip, and a label that is words alone.
    auto city = window->add(FakeElement::make(AccessibleRole::textField, 7, shown | S::editable));
    city->kindName = u"text"_s;
    city->labelText = u"City"_s;
    city->descriptionText = u"Where you live"_s;
    auto words = window->add(FakeElement::make(AccessibleRole::other, 7, shown));
    words->kindName = u"label"_s;
    words->labelText = u"Terms apply"_s;
    const auto snapshot = observe().snapshot;
    // The fixture's window already has children 0 to 2, so these two are ax.3 and ax.4. Stopping
    // here keeps the checks below from dereferencing a control that wasn't found.
    ASSERT_TRUE(snapshot.control(u"ax.3"_s) && snapshot.control(u"ax.4"_s));
    EXPECT_EQ(snapshot.control(u"ax.3"_s)->semanticDescription(),
        u"AXTextField | label: City | help: Where you live | editable"_s);
    EXPECT_EQ(snapshot.control(u"ax.4"_s)->semanticDescription(), u"AXStaticText | label: Terms apply"_s);
    // The label serves as a name when there is no title, and its case doesn't matter.
    EXPECT_EQ(snapshot.selectControl(u"city"_s).id, u"ax.3"_s);
    // Takes the two fields away again, so the next child added is ax.3 once more.
    window->below.resize(window->below.size() - 2);

    // The page a window shows is part of its state, so following a link is seen even when no control changes.
    auto page = window->add(FakeElement::make(AccessibleRole::webArea, 7, shown));
    page->kindName = u"document web"_s;
    page->url = u"https://example.com/a"_s;
    const auto onA = observe();
    EXPECT_EQ(onA.documentFingerprint, valueFingerprint(u"https://example.com/a"_s));
    page->url = u"https://example.com/b"_s;
    // Nothing but the URL differs between the two observations, so the state fingerprint must
    // include it.
    EXPECT_NE(observe().stateFingerprint, onA.stateFingerprint);
    window->below.pop_back();

    for (const Case& each : cases) {
        auto item = window->add(FakeElement::make(AccessibleRole::other, 7, each.states));
        item->kindName = QString::fromLatin1(each.roleName);
        item->title = u"Item"_s;
        item->content = each.value;
        const auto observation = observe();
        const auto found = std::find_if(observation.snapshot.controls.begin(), observation.snapshot.controls.end(),
            [](const AppCommandControl& control) { return control.id == u"ax.3"_s; });
        // Stops the test before the end iterator would be dereferenced, and names the role that
        // went missing.
        ASSERT_NE(found, observation.snapshot.controls.end()) << each.roleName;
        EXPECT_EQ(found->semanticDescription(), QString::fromUtf8(each.described)) << each.roleName;
        // Each case must clear its element away, or the next one would become ax.4 and the search
        // for ax.3 would find the old one.
        window->below.pop_back();
    }
}

} // namespace
} // namespace zindle
