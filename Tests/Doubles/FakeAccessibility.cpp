/*
 * Plays elements, an accessibility service and paste keys from plain fields that a test sets. Each
 * asynchronous call on a FakeElement first goes through answer(), which counts it and may delay
 * it, and reads its field only afterwards, so a change made during the delay is seen. An edit
 * takes two steps: replaceSelection() sets the new text aside, and value() brings it in once its
 * time has come. Parents own their children, while links upwards and to the focus are weak, so the
 * test must keep the root alive.
 */
#include "FakeAccessibility.h"

namespace zindle::testing {

// Elements have to live in a shared_ptr: add() takes a weak pointer to the parent, and window() a
// shared one to the element itself.
std::shared_ptr<FakeElement> FakeElement::make(AccessibleRole role, qint64 pid, AccessibleStates states)
{
    auto element = std::make_shared<FakeElement>();
    element->kind = role;
    element->processId = pid;
    element->stateSet = states;
    return element;
}

std::shared_ptr<FakeElement> FakeElement::add(std::shared_ptr<FakeElement> child)
{
    child->up = weak_from_this();
    below.push_back(child);
    return child;
}

// The call is counted before the delay, so one cancelled while waiting counts too. Cancelling only
// cuts the delay short: the exception stops here and the caller still gets its answer.
Task<void> FakeElement::answer()
{
    ++calls;
    if (answerDelay.count() > 0) {
        try {
            co_await sleepFor(answerDelay);
        } catch (const TaskCancelled&) {}
    }
}

Task<std::optional<qint64>> FakeElement::pid()
{
    return answered(&FakeElement::processId);
}

Task<std::optional<AccessibleRole>> FakeElement::role()
{
    return answered(&FakeElement::kind);
}

Task<QString> FakeElement::roleName()
{
    return answered(&FakeElement::kindName);
}

Task<std::optional<QString>> FakeElement::name()
{
    return answered(&FakeElement::title);
}

Task<std::optional<QString>> FakeElement::label()
{
    return answered(&FakeElement::labelText);
}

Task<std::optional<QString>> FakeElement::description()
{
    return answered(&FakeElement::descriptionText);
}

Task<std::optional<QString>> FakeElement::documentURL()
{
    return answered(&FakeElement::url);
}

Task<std::optional<AccessibleStates>> FakeElement::states()
{
    return answered(&FakeElement::stateSet);
}

Task<ElementRef> FakeElement::parent()
{
    co_await answer();
    co_return up.lock();
}

Task<std::vector<ElementRef>> FakeElement::children()
{
    co_await answer();
    co_return std::vector<ElementRef>(below.begin(), below.end());
}

// The search starts at the element itself, so a window answers with itself; a tree without one
// gives null.
Task<ElementRef> FakeElement::window()
{
    co_await answer();
    std::shared_ptr<FakeElement> current = shared_from_this();
    while (current) {
        if (current->kind == AccessibleRole::window)
            co_return current;
        current = current->up.lock();
    }
    co_return nullptr;
}

Task<ElementRef> FakeElement::focusedElement()
{
    co_await answer();
    co_return focus.lock();
}

Task<ElementRef> FakeElement::focusedWindow()
{
    co_await answer();
    co_return activeWindow.lock();
}

Task<std::optional<QString>> FakeElement::value()
{
    co_await answer();
    // With `editShowsAfter` at 200 ms, an edit made at 1000 ms still reads as the old text at 1199
    // and as the new at 1200. The exchange empties the pending edit, so it lands only once.
    if (editedContent_ && Clock::current().now() >= editVisibleAt_) {
        content = std::exchange(editedContent_, std::nullopt);
    }
    co_return content;
}

Task<std::optional<TextRange>> FakeElement::selection()
{
    return answered(&FakeElement::selected);
}

Task<std::optional<QString>> FakeElement::selectedText()
{
    co_await answer();
    if (!content || !selected)
        co_return std::nullopt;
    co_return content->mid(selected->location, selected->length);
}

Task<std::optional<QString>> FakeElement::text(TextRange range)
{
    co_await answer();
    // The end may touch the end of the text: of five characters, {3, 2} is answered and {4, 2} is
    // not.
    if (!content || range.location < 0 || range.location + range.length > content->size())
        co_return std::nullopt;
    co_return content->mid(range.location, range.length);
}

Task<std::optional<bool>> FakeElement::canReplaceSelection()
{
    return answered(&FakeElement::editable);
}

Task<EditOutcome> FakeElement::replaceSelection(QString text)
{
    co_await answer();
    // Recorded before the outcome is decided, so `edits` also holds the attempts that were
    // refused.
    edits.push_back(text);
    if (editOutcome != EditOutcome::done || !editChangesText || !content || !selected)
        co_return editOutcome;
    // Replacing {6, 5} in "hello world" with "you" gives "hello you" and an empty selection at 9,
    // just after the new text. The selection moves at once; the text waits for value().
    QString edited = *content;
    edited.replace(selected->location, selected->length, text);
    selected = TextRange{selected->location + text.size(), 0};
    editedContent_ = edited;
    editVisibleAt_ = Clock::current().now() + editShowsAfter;
    co_return EditOutcome::done;
}

Task<std::vector<QString>> FakeElement::actions()
{
    return answered(&FakeElement::actionNames);
}

Task<bool> FakeElement::doAction(QString action)
{
    co_await answer();
    co_return onAction&& onAction(action);
}

Task<bool> FakeElement::grabFocus()
{
    co_await answer();
    co_return onGrabFocus&& onGrabFocus();
}

Task<bool> FakeElement::scrollPage(Qt::Orientation orientation, bool forward)
{
    co_await answer();
    co_return onScrollPage&& onScrollPage(orientation, forward);
}

Task<ElementRef> FakeAccessibility::application(qint64 pid)
{
    const auto app = apps.find(pid);
    co_return app == apps.end() ? nullptr : app->second;
}

Task<ElementRef> FakeAccessibility::focusedElement()
{
    co_return systemFocus;
}

// The request is recorded even for a pid without an app, which is answered with false.
Task<bool> FakeAccessibility::wake(qint64 pid)
{
    wakes.push_back(pid);
    co_return apps.contains(pid);
}

// A refused paste is neither recorded nor played. An accepted one is in `pastes` before `onPaste`
// runs, so the handler can already find it there.
bool FakePasteKeys::sendPaste(const PasteTarget& target)
{
    if (!accepts)
        return false;
    pastes.push_back(target);
    if (onPaste)
        onPaste(target);
    return true;
}

} // namespace zindle::testing
