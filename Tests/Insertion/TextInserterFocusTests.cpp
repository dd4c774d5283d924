/*
 * Tests how the inserter finds the element that should receive text when the app's reported focus
 * is absent, too coarse, too deep or foreign. All tests but the last clear the reported focus,
 * reshape the fixture's tree of editor, window and field, and run focusedElement() to its end. The
 * last one calls isTextInput() directly, the judgement of what counts as a place to type.
 */
#include "InsertionFixture.h"

using namespace zindle;
using namespace zindle::testing;

namespace {

class FocusResolution : public InsertionFixture
{
protected:
    // The editor stops naming a focus of its own; the search must find the field some other way.
    void forgetFocus()
    {
        // The app and the system each name a focus on their own; one left set could answer the
        // lookup before the step under test is reached.
        editor->focus.reset();
        accessibility.systemFocus.reset();
    }
};

} // namespace

TEST_F(FocusResolution, GoesDownThroughAGroupsFocusToTheTextArea)
{
    forgetFocus();
    auto group = window->add(FakeElement::make(AccessibleRole::group, editorPid));
    auto area = group->add(FakeElement::make(AccessibleRole::textArea, editorPid, AccessibleState::editable));
    // The group is no text input, so the answer takes two hops: editor to group, then group to
    // area.
    group->focus = area;
    editor->focus = group;
    EXPECT_EQ(run(inserter.focusedElement()), area);
}

TEST_F(FocusResolution, ClimbsFromAStaticTextInsideTheField)
{
    forgetFocus();
    auto label = field->add(FakeElement::make(AccessibleRole::staticText, editorPid, AccessibleState::focused));
    editor->focus = label;
    EXPECT_EQ(run(inserter.focusedElement()), field);
}

TEST_F(FocusResolution, SearchesTheTreeWhenOnlyTheWindowIsFocused)
{
    forgetFocus();
    auto other = FakeElement::make(AccessibleRole::textField, editorPid, AccessibleState::editable);
    // Placed ahead of the field and editable too, so a search that took the first editable element
    // would return this one.
    window->below.insert(window->below.begin(), other);
    EXPECT_EQ(run(inserter.focusedElement()), field);
}

TEST_F(FocusResolution, AnElementThatIsItsOwnFocusIsExaminedOnceAndClimbedFrom)
{
    forgetFocus();
    auto label = field->add(FakeElement::make(AccessibleRole::staticText, editorPid));
    // Following focus links blindly would circle here forever; the descent has to notice the
    // repeat and turn to the parent.
    label->focus = label;
    editor->focus = label;
    EXPECT_EQ(run(inserter.focusedElement()), field);
}

TEST_F(FocusResolution, AnElementOfAnotherProcessInsideTheAppsWindowCountsAsTheApps)
{
    forgetFocus();
    auto embedded = window->add(FakeElement::make(AccessibleRole::textField, 999, AccessibleState::editable));
    editor->focus = embedded;
    EXPECT_EQ(run(inserter.focusedElement()), embedded);

    // Never added to the window, so nothing ties it to the app even though both focus sources name
    // it.
    auto stranger = FakeElement::make(AccessibleRole::textField, 999, AccessibleState::editable);
    editor->focus = stranger;
    accessibility.systemFocus = stranger;
    // Takes the other inputs out of the tree; otherwise a search could still find one and hide how
    // the stranger was treated.
    window->below.clear();
    EXPECT_EQ(run(inserter.focusedElement()), nullptr);
}

TEST_F(FocusResolution, ReturnsAPasswordFieldSoThatCallersCanRefuseIt)
{
    forgetFocus();
    auto password = window->add(FakeElement::make(
        AccessibleRole::passwordText, editorPid, AccessibleState::focused | AccessibleState::editable));
    editor->focus = password;
    EXPECT_EQ(run(inserter.focusedElement()), password);
    EXPECT_TRUE(run(inserter.isSecure(password)));
}

TEST_F(FocusResolution, AccountsForAnAppWithNoFocusAnywhere)
{
    forgetFocus();
    // The field stays in the tree but no longer qualifies as an input, which is why the diagnostic
    // still counts one window.
    field->kind = AccessibleRole::other;
    field->stateSet = {};
    EXPECT_EQ(run(inserter.focusedElement()), nullptr);
    EXPECT_EQ(inserter.focusDiagnostic(),
        QStringLiteral("org.xfce.mousepad.desktop · app focus AX status 1 · system "
                       "role unavailable · system owner unavailable · windows 1."));
}

TEST_F(FocusResolution, TellsTextInputsByStateFirstThenByRole)
{
    struct Case
    {
        AccessibleRole role;
        // No value means the states could not be read, which differs from an empty set: a settable
        // text field with an empty set is refused, while one with unknown states is accepted by
        // its role.
        std::optional<AccessibleStates> states;
        std::optional<bool> settable;
        bool input;
    };
    // Known states decide first: editable admits even the role other, readOnly overrides editable,
    // and a terminal passes without editable unless it is readOnly. An application is refused even
    // when editable. With states unknown, text field and combo box pass by role, web area does
    // not, and static text passes when settable.
    const Case cases[] = {
        {AccessibleRole::other, AccessibleState::editable, false, true},
        {AccessibleRole::textField, AccessibleState::editable | AccessibleState::readOnly, true, false},
        {AccessibleRole::textField, AccessibleStates{}, true, false},
        {AccessibleRole::application, AccessibleState::editable, true, false},
        {AccessibleRole::terminal, AccessibleStates{}, false, true},
        {AccessibleRole::terminal, AccessibleState::readOnly, false, false},
        {AccessibleRole::textField, std::nullopt, std::nullopt, true},
        {AccessibleRole::comboBox, std::nullopt, std::nullopt, true},
        {AccessibleRole::webArea, std::nullopt, std::nullopt, false},
        {AccessibleRole::staticText, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        auto element = FakeElement::make(c.role, editorPid);
        element->stateSet = c.states;
        element->editable = c.settable;
        // The printed role narrows down a failing row but does not single it out, since textField
        // and terminal occur in several.
        EXPECT_EQ(run(inserter.isTextInput(element)), c.input) << int(c.role);
    }
}
