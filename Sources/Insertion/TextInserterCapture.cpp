// TextInserter: where the text would go, and whether it still would.

#include "Cleanup/Rules/CursorContext.h"
#include "Core/AppCatalog.h"
#include "Insertion/TextInserter.h"

using namespace std::chrono_literals;

namespace zindle {
namespace {

// Counted in QString units. contextBeforeCursor uses it both as the limit handed to
// CursorContext::before and as the longest piece it reads from the field itself.
constexpr qsizetype contextUnits = 100;

// Two null references do not match here. An element or window that can no longer be found
// therefore counts as a different one, never as unchanged.
bool same(const ElementRef& left, const ElementRef& right)
{
    return left && right && left->same(*right);
}

QString nameOf(const RunningApp& app)
{
    return app.name.isEmpty() ? QStringLiteral("App") : app.name;
}

struct SettlingSchedule
{
    // Number of looks, not of waits: settledTarget sleeps only between them. The pair {5, 60ms}
    // gives 4 sleeps, 240 ms in all, and {16, 100ms} gives 15 sleeps, 1.5 s, plus the time the
    // queries take.
    int attempts;
    Clock::Duration interval;
};

// Browsers build a newly focused field's node late, so they get longer to settle.
SettlingSchedule settlingSchedule(const QString& bundleID)
{
    if (AppCatalog::is(bundleID, AppKind::webHosted))
        return {16, 100ms};
    return {5, 60ms};
}

} // namespace

// Each return first sets captureDiagnostic_, on success too, so that text describes the latest
// capture. The checks run from the cheapest condition to the ones that must query the focused app.
Task<std::optional<InsertionTarget>> TextInserter::captureTarget(bool allowOwnApp)
{
    if (!services_.accessibility.isAvailable()) {
        captureDiagnostic_ = QStringLiteral("Accessibility permission is unavailable.");
        co_return std::nullopt;
    }
    const std::optional<RunningApp> front = services_.apps.frontmost();
    if (!front) {
        captureDiagnostic_ = QStringLiteral("No foreground app.");
        co_return std::nullopt;
    }
    if (isOwnProcess(*front) && !allowOwnApp) {
        captureDiagnostic_ = QStringLiteral("Zindle itself has focus.");
        co_return std::nullopt;
    }
    co_await wakeIfListed(*front);
    const ElementRef element = co_await findFocusedElement();
    // The order matters: a null element stops the chain before anything is dereferenced, and a
    // password field is turned away before it is tested as an input or has its value read by
    // makeTarget.
    if (element && !co_await isSecure(element) && co_await isTextInput(element)) {
        std::optional<InsertionTarget> made = co_await makeTarget(*front, element);
        if (!made) {
            captureDiagnostic_ = nameOf(*front) + QStringLiteral(": the focused field does not answer.");
            co_return std::nullopt;
        }
        InsertionTarget target = std::move(*made);
        const QString role = co_await element->roleName();
        captureDiagnostic_ = nameOf(*front) + QStringLiteral(": focused ") +
            (role.isEmpty() ? QStringLiteral("editor") : role) + QStringLiteral(", window ") +
            (target.window ? QStringLiteral("available") : QStringLiteral("not exposed")) + QStringLiteral(".");
        co_return target;
    }
    // The capture has already failed at this point. These queries only collect the role for the
    // diagnostic text and cannot turn up a target.
    const ElementRef app = co_await services_.accessibility.application(front->pid);
    const ElementRef appFocus = app ? co_await app->focusedElement() : nullptr;
    const QString appFocusRole = appFocus ? co_await appFocus->roleName() : QString();
    captureDiagnostic_ = nameOf(*front) + QStringLiteral(": no editable focus (AX role: ") +
        (appFocusRole.isEmpty() ? QStringLiteral("unavailable") : appFocusRole) + QStringLiteral("). ") +
        focusDiagnostic_;
    co_return std::nullopt;
}

// Needs a non-null element. Its parameters are values because the coroutine suspends many times
// and they must last until the end. The value, selection and selected text stored here are what
// targetUnchanged later compares with the live field.
Task<std::optional<InsertionTarget>> TextInserter::makeTarget(RunningApp app, ElementRef element)
{
    InsertionTarget target;
    target.originalValue = co_await element->value();
    target.selection = co_await element->selection();
    // A frozen or hung app still answers from what the bus remembers of it, but its caret does not read (and its
    // text may read as empty); the paste keys would wait in the display server until it wakes, and would then paste
    // whatever the clipboard holds by that time. A terminal's screen may show no text at all: the paste keys test
    // its process instead.
    if ((!target.originalValue || !target.selection) && co_await element->role() != AccessibleRole::terminal)
        co_return std::nullopt;
    target.pid = app.pid;
    target.appName = nameOf(app);
    target.bundleID = app.bundleID;
    target.element = element;
    target.window = co_await findFocusedWindow(app.pid, element);
    // A true value makes insertThroughAccessibility step aside, so the text goes in by paste.
    target.prefersPaste = co_await isHostedWebEditor(element);
    target.selectedValue = co_await element->selectedText();
    co_return target;
}

Task<std::optional<FocusContext>> TextInserter::findFocusContext()
{
    const std::optional<RunningApp> front = services_.apps.frontmost();
    if (!front)
        co_return std::nullopt;
    co_return co_await currentFocusContext(*front);
}

Task<std::optional<FocusContext>> TextInserter::currentFocusContext(const RunningApp& app)
{
    // Copied before the first suspension in this body, so the steps after it do not depend on the
    // caller's object.
    const RunningApp front = app;
    // Skipping the wake-up does not end the lookup: the caller still gets a context with the pid
    // and bundle ID, even when no field or window is found.
    if (services_.accessibility.isAvailable() && !isOwnProcess(front))
        co_await wakeIfListed(front);
    const ElementRef element = co_await findFocusedElement();
    FocusContext context{front.pid, front.bundleID, co_await findFocusedWindow(front.pid, element), nullptr};
    // The field stays null for a password field or a focus that takes no text. Such a context can
    // be recognised again by its window alone.
    if (element && co_await isTextInput(element) && !co_await isSecure(element))
        context.field = element;
    co_return context;
}

// Only what was recorded is compared. A context with a window and no field still holds once a
// field in that window gains the focus, which lets settledTarget wait for a late field. One with
// neither never holds, even if the app is the same.
Task<bool> TextInserter::focusContextHolds(FocusContext recorded)
{
    const std::optional<FocusContext> current = co_await findFocusContext();
    if (!current || current->pid != recorded.pid || current->bundleID != recorded.bundleID)
        co_return false;
    if (recorded.field && !same(current->field, recorded.field))
        co_return false;
    if (recorded.window && !same(current->window, recorded.window))
        co_return false;
    co_return recorded.field || recorded.window;
}

// Tries again while the context holds but no matching target can be captured. A lost context or a
// cancellation ends the loop at once instead of using up the remaining attempts.
Task<std::optional<InsertionTarget>> TextInserter::settledTarget(std::optional<FocusContext> context)
{
    if (!context)
        co_return std::nullopt;
    const std::stop_token stop = co_await currentStopToken();
    const SettlingSchedule schedule = settlingSchedule(context->bundleID);
    for (int attempt = 1; attempt <= schedule.attempts; ++attempt) {
        if (stop.stop_requested() || !co_await focusContextHolds(*context))
            co_return std::nullopt;
        std::optional<InsertionTarget> target = co_await captureTarget(false);
        // With a recorded field, the target must be that field, and in the recorded window if
        // there was one. Without a field, whichever editable element has the focus in the recorded
        // window is accepted.
        const bool accepted = target && target->pid == context->pid && target->bundleID == context->bundleID &&
            (context->field ? same(target->element, context->field) &&
                        (!context->window || same(target->window, context->window))
                            : context->window && same(target->window, context->window));
        // captureTarget suspends many times, so the focus may have moved or the task been
        // cancelled since the check at the top of the loop. This second look covers that gap.
        if (accepted && !stop.stop_requested() && co_await focusContextHolds(*context))
            co_return target;
        if (attempt < schedule.attempts) {
            try {
                co_await sleepFor(schedule.interval);
            } catch (const TaskCancelled&) {
                co_return std::nullopt;
            }
        }
    }
    co_return std::nullopt;
}

// True only if the same app, element and window still have the focus and the content matches what
// makeTarget stored. A value or range that cannot be read now is passed over; only a differing
// answer counts as a change.
Task<bool> TextInserter::targetUnchanged(InsertionTarget target)
{
    const std::optional<RunningApp> front = services_.apps.frontmost();
    if (!front || front->pid != target.pid)
        co_return false;
    const ElementRef focused = co_await findFocusedElement();
    if (!focused || !co_await isTextInput(focused))
        co_return false;
    // A target without an element is held to its window instead, and is refused if it has no
    // window either.
    if (target.element) {
        if (!same(target.element, focused))
            co_return false;
        if (target.window && !same(co_await findFocusedWindow(target.pid, focused), target.window))
            co_return false;
    } else if (!target.window || !same(co_await findFocusedWindow(target.pid, focused), target.window)) {
        co_return false;
    }
    if (target.originalValue) {
        if (const auto value = co_await focused->value(); value && *value != *target.originalValue)
            co_return false;
    }
    // Unlike the value and the range, this comparison does not first test that the read succeeded,
    // so a missing answer also counts as a change.
    if (target.selectedValue && !target.selectedValue->isEmpty()) {
        if (co_await focused->selectedText() != target.selectedValue)
            co_return false;
    }
    if (target.selection) {
        if (const auto range = co_await focused->selection(); range && *range != *target.selection)
            co_return false;
    }
    co_return true;
}

// Prefers the selection text the app reported, and cuts it out of the captured value only when
// that is missing or empty.
std::optional<QString> TextInserter::selectedText(const InsertionTarget& target)
{
    if (target.selectedValue && !target.selectedValue->isEmpty())
        return target.selectedValue;
    if (!target.originalValue || !target.selection)
        return std::nullopt;
    const TextRange range = *target.selection;
    const qsizetype length = target.originalValue->size();
    // Comparing by subtraction avoids overflow in location + length, and the earlier tests keep
    // the difference from going negative. In a value of 10 units, location 8 with length 3 is
    // refused because only 2 remain, while length 2 yields the last two.
    if (range.length <= 0 || range.location < 0 || length < range.location || length - range.location < range.length)
        return std::nullopt;
    return target.originalValue->mid(range.location, range.length);
}

// Works from the captured selection and value where it can, and asks the live element only for
// what the capture lacks.
Task<std::optional<QString>> TextInserter::contextBeforeCursor(InsertionTarget target)
{
    if (!services_.accessibility.isAvailable() || !target.element || co_await isSecure(target.element))
        co_return std::nullopt;
    qsizetype cursor = 0;
    if (target.selection)
        cursor = target.selection->location;
    else if (const auto range = co_await target.element->selection())
        cursor = range->location;
    // Covers both a cursor at the very start and a selection that could not be read, since cursor
    // then keeps its initial 0.
    if (cursor <= 0)
        co_return std::nullopt;
    if (target.originalValue && target.originalValue->size() >= cursor)
        co_return CursorContext::before(*target.originalValue, cursor, contextUnits);
    // Reads just the stretch that ends at the cursor. Cursor 250 gives start 150 and length 100;
    // cursor 40 gives start 0 and length 40.
    const qsizetype start = cursor > contextUnits ? cursor - contextUnits : 0;
    const auto piece = co_await target.element->text({start, std::min(cursor, contextUnits)});
    if (!piece)
        co_return std::nullopt;
    // The flag tells whether text was left out before the piece: true for cursor 250, false for
    // 100 or less, where the piece begins with the field's own text.
    co_return CursorContext::trimmed(*piece, start > 0);
}

} // namespace zindle
