/*
 * Drives the capturing half of TextInserter against the fixture's fake desktop: which focused
 * field becomes a target, and which diagnostic explains a refusal. Later calls work from that
 * snapshot or from a recorded focus context, comparing it with the field as it is now. The tests
 * therefore capture first, then change the fakes, then ask again. Waiting is measured on the test
 * clock, which moves only while a task waits.
 */
#include "InsertionFixture.h"

#include "Cleanup/Rules/CursorContext.h"

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

// Adds a browser to the fixture's editor. The editor stays registered, so a test can use both apps
// in turn.
class TargetCapture : public InsertionFixture
{
protected:
    // A browser in front with a field inside its page.
    std::shared_ptr<FakeElement> focusBrowserField()
    {
        auto browser = FakeElement::make(AccessibleRole::application, browserPid);
        auto browserWindow =
            browser->add(FakeElement::make(AccessibleRole::window, browserPid, AccessibleState::active));
        auto page = browserWindow->add(FakeElement::make(AccessibleRole::webArea, browserPid));
        // The group between page and field means the page has to be found by walking up, not by
        // looking at the direct parent.
        auto section = page->add(FakeElement::make(AccessibleRole::group, browserPid));
        auto input = section->add(FakeElement::make(
            AccessibleRole::textField, browserPid, AccessibleState::focused | AccessibleState::editable));
        // An empty value and a caret at 0 still count as answers; a field with neither set is
        // refused as not answering.
        input->content = QString();
        input->selected = TextRange{0, 0};
        browser->activeWindow = browserWindow;
        browser->focus = input;
        accessibility.apps[browserPid] = browser;
        accessibility.systemFocus = input;
        apps.front = browserApp;
        return input;
    }
};

} // namespace

TEST_F(TargetCapture, SnapshotsTheFocusedFieldAndAccountsForIt)
{
    // A range is a start and a length, so {0, 5} selects "Hello".
    field->selected = TextRange{0, 5};
    const auto target = run(inserter.capture());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pid, editorPid);
    EXPECT_EQ(target->appName, QStringLiteral("Mousepad"));
    EXPECT_EQ(target->bundleID, QStringLiteral("org.xfce.mousepad.desktop"));
    EXPECT_EQ(target->element, field);
    EXPECT_EQ(target->window, window);
    EXPECT_EQ(target->originalValue, QStringLiteral("Hello world"));
    EXPECT_EQ(target->selection, (TextRange{0, 5}));
    EXPECT_EQ(target->selectedValue, QStringLiteral("Hello"));
    EXPECT_FALSE(target->prefersPaste);
    EXPECT_EQ(TextInserter::selectedText(*target), QStringLiteral("Hello"));
    EXPECT_EQ(inserter.captureDiagnostic(), QStringLiteral("Mousepad: focused text, window available."));
    EXPECT_TRUE(accessibility.wakes.empty()) << "an editor is not a web app and needs no warming";
}

TEST_F(TargetCapture, GivesNoTargetForAPasswordFieldOurOwnWindowOrAMissingService)
{
    // This must come before the first capture, since each capture below leaves its own diagnostic.
    EXPECT_EQ(QStringLiteral("No focus capture yet."), inserter.captureDiagnostic());
    field->kind = AccessibleRole::passwordText;
    field->kindName = QStringLiteral("password text");
    editor->kindName = QStringLiteral("application");
    EXPECT_FALSE(run(inserter.capture()));
    EXPECT_TRUE(inserter.captureDiagnostic().startsWith(
        QStringLiteral("Mousepad: no editable focus (AX role: password text). ")));

    field->kind = AccessibleRole::textArea;
    apps.front = RunningApp{apps.ownPid(), QStringLiteral("Zindle"), QStringLiteral("zindle.desktop"), 3};
    // The editor's tree now answers for our own process, while its elements still carry the
    // editor's pid. That mismatch is what refuses the capture below even when it is called with
    // true.
    accessibility.apps[apps.ownPid()] = editor;
    EXPECT_FALSE(run(inserter.capture()));
    EXPECT_EQ(inserter.captureDiagnostic(), QStringLiteral("Zindle itself has focus."));
    EXPECT_FALSE(run(inserter.capture(true))) << "the field belongs to another process";

    accessibility.available = false;
    EXPECT_FALSE(run(inserter.capture()));
    EXPECT_EQ(inserter.captureDiagnostic(), QStringLiteral("Accessibility permission is unavailable."));
    // The service comes back so that the missing foreground app is the reason reported next.
    accessibility.available = true;
    apps.front.reset();
    EXPECT_FALSE(run(inserter.capture()));
    EXPECT_EQ(inserter.captureDiagnostic(), QStringLiteral("No foreground app."));
}

// Value and selection must both be readable: first the selection is missing, then the value. A
// terminal is the exception and is captured with neither, leaving originalValue empty.
TEST_F(TargetCapture, AFieldThatDoesNotAnswerForItsTextAndCaretIsNoTarget)
{
    // So a frozen app: the bus still knows its roles and states, but its text calls time out.
    field->selected.reset();
    EXPECT_FALSE(run(inserter.capture()));
    EXPECT_EQ(inserter.captureDiagnostic(), QStringLiteral("Mousepad: the focused field does not answer."));
    field->content.reset();
    field->selected = TextRange{5, 0};
    EXPECT_FALSE(run(inserter.capture()));

    // A terminal's screen may tell nothing of its text; the paste keys test its process instead.
    field->selected.reset();
    field->kind = AccessibleRole::terminal;
    const auto terminal = run(inserter.capture());
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->originalValue, std::nullopt);
}

TEST_F(TargetCapture, AFieldInsideAWebPagePrefersAPasteAndWarmsTheBrowser)
{
    const auto input = focusBrowserField();
    const auto target = run(inserter.capture());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->element, input);
    EXPECT_TRUE(target->prefersPaste);
    EXPECT_EQ(accessibility.wakes, std::vector<qint64>{browserPid});
}

// The walk up to a page looks at the field and at most 15 of its ancestors, and a loop among them ends it.
TEST_F(TargetCapture, ThePageAroundAFieldIsLookedForNoHigherThanFifteenAncestors)
{
    // The page itself counts as an ancestor. For 15 the inner loop adds 14 groups below it, so the
    // page is the 15th step up and is found; for 16 it lies one step too far.
    for (const int ancestors : {15, 16}) {
        SCOPED_TRACE(ancestors);
        auto page = FakeElement::make(AccessibleRole::webArea, browserPid);
        std::shared_ptr<FakeElement> holder = page;
        for (int level = 1; level < ancestors; ++level)
            holder = holder->add(FakeElement::make(AccessibleRole::group, browserPid));
        const auto input = holder->add(FakeElement::make(AccessibleRole::textField, browserPid));
        EXPECT_EQ(run(inserter.isHostedWebEditor(input)), ancestors == 15);
    }
    const auto looped = FakeElement::make(AccessibleRole::group, browserPid);
    // The group becomes its own parent, so a walk without loop detection would keep visiting it
    // until the limit; the call count below shows that it stops early.
    looped->up = looped;
    const auto input = looped->add(FakeElement::make(AccessibleRole::textField, browserPid));
    EXPECT_FALSE(run(inserter.isHostedWebEditor(input)));
    EXPECT_LE(looped->calls, 2) << "the loop was walked round more than once";
}

TEST_F(TargetCapture, SettlesOnTheRecordedFieldWithinItsSchedule)
{
    auto context = run(inserter.focusContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->field, field);
    EXPECT_EQ(run(inserter.captureAfterFocusSettles(context))->element, field);

    // A field whose window is not exposed still matches while it keeps the focus.
    editor->activeWindow.reset();
    window->kind = AccessibleRole::group;
    context = run(inserter.focusContext());
    ASSERT_TRUE(context && !context->window);
    EXPECT_TRUE(run(inserter.sameFocusContext(*context)));

    // Neither field nor window: no match, and settling gives up after its first attempt.
    const FocusContext empty{editorPid, editorApp.bundleID, nullptr, nullptr};
    EXPECT_FALSE(run(inserter.sameFocusContext(empty)));
    const auto start = clock.now();
    EXPECT_FALSE(run(inserter.captureAfterFocusSettles(empty)));
    // The clock moves only when a task waits, so zero means that settling returned without waiting
    // at all.
    EXPECT_EQ(elapsedMilliseconds(start), 0);
}

// The recorded window still matches, so settling keeps trying until its schedule runs out: 4 × 60
// = 240 ms in the editor, 15 × 100 = 1500 ms in the browser.
TEST_F(TargetCapture, TriesLongerInABrowserThanElsewhere)
{
    // The focus stays on a window whose field never becomes a text input.
    field->kind = AccessibleRole::other;
    field->stateSet = AccessibleState::focused;
    const FocusContext editorContext{editorPid, editorApp.bundleID, window, nullptr};
    auto start = clock.now();
    EXPECT_FALSE(run(inserter.captureAfterFocusSettles(editorContext)));
    EXPECT_NEAR(elapsedMilliseconds(start), 4 * 60, 10);

    const auto input = focusBrowserField();
    input->kind = AccessibleRole::other;
    input->stateSet = AccessibleState::focused;
    // The first element below the browser application is its window, as focusBrowserField builds
    // it.
    const FocusContext browserContext{
        browserPid, browserApp.bundleID, accessibility.apps[browserPid]->below[0], nullptr};
    start = clock.now();
    EXPECT_FALSE(run(inserter.captureAfterFocusSettles(browserContext)));
    EXPECT_NEAR(elapsedMilliseconds(start), 15 * 100, 10);
}

// An unreadable value or selection is not taken as a change, but a captured selected text must
// still be confirmed. Each step alters one thing, so that it alone decides the answer.
TEST_F(TargetCapture, TheDestinationChangesWithTheValueOrTheSelectionButNotWhenTheyCannotBeRead)
{
    field->selected = TextRange{6, 5};
    const auto target = run(inserter.capture());
    ASSERT_TRUE(target);
    EXPECT_TRUE(run(inserter.destinationUnchanged(*target)));

    field->content.reset();
    field->selected.reset();
    EXPECT_FALSE(run(inserter.destinationUnchanged(*target))) << "the selected text no longer reads";
    // Without the captured "world" there is nothing left that must read back, so the same silent
    // field now counts as unchanged.
    auto withoutSelectedText = *target;
    withoutSelectedText.selectedValue.reset();
    EXPECT_TRUE(run(inserter.destinationUnchanged(withoutSelectedText)));

    field->content = QStringLiteral("Hello there");
    EXPECT_FALSE(run(inserter.destinationUnchanged(withoutSelectedText)));
    field->content = QStringLiteral("Hello world");
    field->selected = TextRange{0, 0};
    EXPECT_FALSE(run(inserter.destinationUnchanged(withoutSelectedText)));

    // Value and selection match the capture again, which leaves the moved focus as the only
    // difference.
    field->selected = TextRange{6, 5};
    editor->focus = window->add(FakeElement::make(AccessibleRole::textField, editorPid, AccessibleState::editable));
    accessibility.systemFocus.reset();
    EXPECT_FALSE(run(inserter.destinationUnchanged(*target)));
}

TEST_F(TargetCapture, ReadsTheTextBeforeTheCaretFromTheValueOrByRange)
{
    field->content = QStringLiteral("First line.\nWe should");
    field->selected = TextRange{field->content->size(), 0};
    auto target = run(inserter.capture());
    ASSERT_TRUE(target);
    EXPECT_EQ(run(inserter.textBeforeCursor(*target)), QStringLiteral("First line.\nWe should"));

    // A value that did not read at capture: the text is asked for by range, and its first word may be cut.
    QString long_;
    while (long_.size() < 300)
        long_ += QStringLiteral("alpha beta ");
    field->content = long_;
    // With no captured value the text has to come from the field itself. The caret at 250 asks for
    // units 150 to 249; the text repeats every 11 units, so unit 150 is the "e" of "beta", and the
    // true passed to trimmed lets that cut word be dropped.
    target->originalValue.reset();
    target->selection = TextRange{250, 0};
    EXPECT_EQ(run(inserter.textBeforeCursor(*target)), CursorContext::trimmed(long_.mid(150, 100), true));

    target->selection = TextRange{0, 0};
    EXPECT_EQ(run(inserter.textBeforeCursor(*target)), std::nullopt);
    // The role changes after the capture, so the field's present role has to be looked at before
    // its text is given out.
    field->kind = AccessibleRole::passwordText;
    target->selection = TextRange{5, 0};
    EXPECT_EQ(run(inserter.textBeforeCursor(*target)), std::nullopt);
}
