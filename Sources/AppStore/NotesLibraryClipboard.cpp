// The clipboard history: the last three texts the user copied anywhere and the dictations the app delivered, newest
// first, to put into the focused field again. A poll every 0.7 s notices copies by the clipboard's change count;
// what a password field or a password manager copied, and Zindle's own pastes, never enter it. The entries that may
// persist are written with the notes library, and held in memory while the notes are locked.

#include "AppStore/NotesLibrary.h"

#include "Core/ClipboardLedger.h"
#include "Insertion/TextInserter.h"
#include "Platform/Clipboard.h"
#include "Platform/Desktop.h"
#include "Platform/RunningApps.h"
#include "Storage/HistoryStore.h"
#include "Support/Async/Clock.h"

#include <QPointer>

namespace zindle {

namespace {

constexpr Clock::Duration clipboardPollInterval{700};

} // namespace

void NotesLibrary::startClipboardPoll()
{
    Clock::current().schedule(clipboardPollInterval, [alive = QPointer<NotesLibrary>(this)] {
        if (!alive)
            return;
        alive->startClipboardPoll();
        alive->observeClipboard();
    });
}

void NotesLibrary::observeClipboard()
{
    // A poll that still waits for the focused app looks at the later changes itself, or leaves them to a later tick.
    if (clipboardPollRunning_)
        return;
    // The inserter's own paste holds the clipboard; the change is looked at once the lease is over.
    if (services_.inserter.clipboardLeased())
        return;
    const quint64 count = services_.desktop.clipboard->changeCount();
    if (count == clipboardChangeCount_)
        return;
    // From here this change is used up, whatever the checks below decide.
    clipboardChangeCount_ = count;
    if (!clipboardMonitoring)
        return;
    if (qint64(count) == services_.inserter.automaticPasteChangeCount())
        return;
    clipboardPollRunning_ = true;
    services_.spawn(pollClipboard(count));
}

Task<void> NotesLibrary::pollClipboard(quint64 changeCount)
{
    QPointer<NotesLibrary> alive(this);
    bool secure = false;
    try {
        const ElementRef focus = co_await services_.inserter.focusedElement();
        secure = focus && co_await services_.inserter.isSecure(focus);
    } catch (const TaskCancelled&) {
        if (alive)
            clipboardPollRunning_ = false;
        throw;
    }
    if (!alive)
        co_return;
    Clipboard& clipboard = *services_.desktop.clipboard;
    // A copy made while the app answered replaced this one; the next tick takes it.
    const bool current = clipboard.changeCount() == changeCount;
    const QString text = secure || !current ? QString() : clipboard.text();
    const QStringList types = text.isEmpty() ? QStringList() : clipboard.types();
    clipboardPollRunning_ = false;
    if (text.isEmpty() || !ClipboardLedger::accepts(types, text))
        co_return;
    // Copying the newest text again changes nothing, not even its date.
    if (!clipboardItems->empty() && clipboardItems->front().text == text)
        co_return;
    const std::optional<RunningApp> front = services_.desktop.apps->frontmost();
    const QString source = front && !front->name.isEmpty() ? front->name : QStringLiteral("Copied text");
    const ClipboardEntry entry{QUuid::createUuid(), Clock::current().currentDateTime(), text, source, true};
    clipboardItems = ClipboardLedger::inserting(entry, clipboardItems);
    persistClipboard();
}

void NotesLibrary::rememberClipboard(const ClipboardEntry& entry)
{
    clipboardItems = ClipboardLedger::inserting(entry, clipboardItems);
    persistClipboard();
}

void NotesLibrary::persistClipboard()
{
    if (!historyAvailable_) {
        // The unlock then keeps this list rather than the stored one.
        clipboardChangedWhileLocked_ = true;
        return;
    }
    writeLater(librarySnapshot(), [this](const std::optional<QString>& failure, quint64) {
        // The error itself stays unsaid.
        if (failure)
            services_.message = QStringLiteral("Clipboard history is held in memory; it could not be saved to disk.");
        return std::optional<QString>();
    });
}

void NotesLibrary::insertClipboard(const ClipboardEntry& entry)
{
    if (services_.dictationRuns() || services_.transformRuns() || insertionBusy)
        return;
    // Busy from the click: finding the field takes a moment, and a second click meanwhile must not start another.
    insertionBusy = true;
    services_.spawn(insertClipboardText(entry.text));
}

Task<void> NotesLibrary::insertClipboardText(QString text)
{
    QPointer<NotesLibrary> alive(this);
    InsertionResult result;
    try {
        std::optional<InsertionTarget> target = co_await services_.inserter.capture(false);
        result = co_await services_.inserter.insert(text, std::move(target));
    } catch (const TaskCancelled&) {
        if (alive)
            insertionBusy = false;
        throw;
    }
    if (!alive)
        co_return;
    if (result.delivered || result.pasteUnconfirmed) {
        services_.message = result.message;
    } else {
        copy(text);
        // Only a copy that worked may tell the user to paste; a failed one keeps copy()'s own sentence.
        if (copied)
            services_.message = QStringLiteral("Copied. Choose a text field and paste when ready.");
    }
    insertionBusy = false;
}

} // namespace zindle
