/*
 * Sets up and tears down the inserter, and forwards its public operations. Each of these wraps a
 * private coroutine in ownTasks_.run(), which ties the work to the inserter's life; code already
 * inside such a task uses the private bodies directly.
 */
#include "Insertion/TextInserter.h"

#include "Platform/Clipboard.h"

using namespace std::chrono_literals;

namespace zindle {
namespace {

// The repeated warm-ups fall about 0.15 s, 0.5 s, 1.25 s, 2.25 s and 4.25 s after an app comes to the front.
std::vector<Clock::Duration> warmupDelays()
{
    // These are gaps between warm-ups, not offsets: the third falls at 150 + 350 + 750 = 1250 ms.
    return {150ms, 350ms, 750ms, 1000ms, 2000ms};
}

} // namespace

TextInserter::TextInserter(Services services) : services_(services), warmupScheduler_(warmupDelays())
{
    // Counts reads of the clipboard only while a lease is out. The lambda holds a bare `this` and
    // no context object, so the connection must be cut by hand in the destructor.
    fetchWatch_ = QObject::connect(&services_.clipboard, &Clipboard::fetched, [this] {
        if (clipboardLease_) {
            ++fetchesSinceLease_;
            lastFetch_ = Clock::current().now();
        }
    });
}

// The order matters: the fetch handler goes first, then the paste ends and the clipboard is given
// back, and the tasks are joined while the members they use still exist.
TextInserter::~TextInserter()
{
    QObject::disconnect(fetchWatch_);
    finishPendingPaste();
    warmupScheduler_.cancelAll();
    ownTasks_.cancelAndJoin();
}

Task<std::optional<InsertionTarget>> TextInserter::capture(bool allowOwnApp)
{
    return ownTasks_.run(captureTarget(allowOwnApp));
}

Task<std::optional<FocusContext>> TextInserter::focusContext()
{
    return ownTasks_.run(findFocusContext());
}

Task<bool> TextInserter::sameFocusContext(FocusContext recorded)
{
    return ownTasks_.run(focusContextHolds(std::move(recorded)));
}

Task<std::optional<InsertionTarget>> TextInserter::captureAfterFocusSettles(std::optional<FocusContext> context)
{
    return ownTasks_.run(settledTarget(std::move(context)));
}

Task<bool> TextInserter::destinationUnchanged(InsertionTarget target)
{
    return ownTasks_.run(targetUnchanged(std::move(target)));
}

Task<std::optional<QString>> TextInserter::textBeforeCursor(InsertionTarget target)
{
    return ownTasks_.run(contextBeforeCursor(std::move(target)));
}

Task<ElementRef> TextInserter::focusedElement()
{
    return ownTasks_.run(findFocusedElement());
}

Task<bool> TextInserter::passwordFieldFocused()
{
    return ownTasks_.run(focusIsSecure());
}

Task<ElementRef> TextInserter::focusedWindow(qint64 pid, ElementRef field)
{
    return ownTasks_.run(findFocusedWindow(pid, std::move(field)));
}

// Text and target are taken by value and moved on, so the task doesn't depend on the caller's
// variables while it is suspended.
Task<InsertionResult> TextInserter::insert(QString text, std::optional<InsertionTarget> target)
{
    return ownTasks_.run(deliver(std::move(text), std::move(target)));
}

Task<bool> TextInserter::prepareAccessibility(RunningApp app)
{
    return ownTasks_.run(wakeIfListed(std::move(app)));
}

Task<bool> TextInserter::warmAccessibility(std::optional<RunningApp> app)
{
    return ownTasks_.run(warmFrontOr(std::move(app)));
}

} // namespace zindle
