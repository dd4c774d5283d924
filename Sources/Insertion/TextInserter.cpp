#include "Insertion/TextInserter.h"

#include "Platform/Clipboard.h"

#include <QCoreApplication>

using namespace std::chrono_literals;

namespace zindle {
namespace {

// The repeated warm-ups fall about 0.15 s, 0.5 s, 1.25 s, 2.25 s and 4.25 s after an app comes to the front.
std::vector<Clock::Duration> warmupDelays()
{
    return {150ms, 350ms, 750ms, 1000ms, 2000ms};
}

} // namespace

TextInserter::TextInserter(Services services) : services_(services), warmupScheduler_(warmupDelays())
{
    fetchWatch_ = QObject::connect(&services_.clipboard, &Clipboard::fetched, [this] {
        if (clipboardLease_) {
            ++fetchesSinceLease_;
            lastFetch_ = Clock::current().now();
        }
    });
}

TextInserter::~TextInserter()
{
    QObject::disconnect(fetchWatch_);
    finishPendingPaste();
    warmupScheduler_.cancelAll();
    joinOwnTasks();
}

Task<std::optional<InsertionTarget>> TextInserter::capture(bool allowOwnApp)
{
    return owned(captureTarget(allowOwnApp));
}

Task<std::optional<FocusContext>> TextInserter::focusContext()
{
    return owned(findFocusContext());
}

Task<bool> TextInserter::sameFocusContext(FocusContext recorded)
{
    return owned(focusContextHolds(std::move(recorded)));
}

Task<std::optional<InsertionTarget>> TextInserter::captureAfterFocusSettles(std::optional<FocusContext> context)
{
    return owned(settledTarget(std::move(context)));
}

Task<bool> TextInserter::destinationUnchanged(InsertionTarget target)
{
    return owned(targetUnchanged(std::move(target)));
}

Task<std::optional<QString>> TextInserter::textBeforeCursor(InsertionTarget target)
{
    return owned(contextBeforeCursor(std::move(target)));
}

Task<ElementRef> TextInserter::focusedElement()
{
    return owned(findFocusedElement());
}

Task<ElementRef> TextInserter::focusedWindow(qint64 pid, ElementRef field)
{
    return owned(findFocusedWindow(pid, std::move(field)));
}

Task<InsertionResult> TextInserter::insert(QString text, std::optional<InsertionTarget> target)
{
    return owned(deliver(std::move(text), std::move(target)));
}

Task<bool> TextInserter::prepareAccessibility(RunningApp app)
{
    return owned(wakeIfListed(std::move(app)));
}

Task<bool> TextInserter::warmAccessibility(std::optional<RunningApp> app)
{
    return owned(warmFrontOr(std::move(app)));
}

void TextInserter::keepOwn(Spawned<void> task)
{
    std::erase_if(ownTasks_, [](const Spawned<void>& own) { return own.isDone(); });
    ownTasks_.push_back(std::move(task));
}

void TextInserter::joinOwnTasks()
{
    // A cancelled task resumes on a later turn to unwind, and what it runs on its way out (a capture's diagnostic,
    // the paste's finishing step) still reads the inserter. Tasks that start meanwhile are cancelled in turn.
    // Without an application object no turn ever comes.
    while (!ownTasks_.empty() && QCoreApplication::instance()) {
        std::erase_if(ownTasks_, [](const Spawned<void>& own) { return own.isDone(); });
        for (const Spawned<void>& own : ownTasks_)
            own.cancel();
        if (!ownTasks_.empty())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
}

} // namespace zindle
