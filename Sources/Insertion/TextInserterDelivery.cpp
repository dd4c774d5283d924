// TextInserter: putting the text into the field, and lending the clipboard for a paste.

#include "Core/AppCatalog.h"
#include "Insertion/TextInserter.h"
#include "Platform/Clipboard.h"
#include "Platform/KeyboardTap.h"
#include "Platform/PasteKeys.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace zindle {
namespace {

constexpr int modifierWaits = 20;
constexpr Clock::Duration modifierPoll = 50ms;
constexpr int readBacks = 8;
constexpr Clock::Duration readBackInterval = 40ms;
constexpr int acknowledgementChecks = 15;
constexpr Clock::Duration acknowledgementInterval = 100ms;
constexpr Clock::Duration acknowledgementGrace = 120ms;
// A terminal, or a field whose value cannot be read, shows a paste only by fetching it. Some apps fetch twice and
// take the text only from the second fetch, so a fetch counts as the paste once no other came for this long.
constexpr Clock::Duration quietAfterFetch = 100ms;

// Waits, but a cancelled wait only ends early: the steps after it test the cancellation themselves.
Task<void> pause(Clock::Duration delay)
{
    try {
        co_await sleepFor(delay);
    } catch (const TaskCancelled&) {}
}

Task<bool> isCancelled()
{
    co_return (co_await currentStopToken()).stop_requested();
}

InsertionResult failure(QString sentence)
{
    return {false, std::move(sentence), false, std::nullopt};
}

InsertionResult failure(const char* sentence)
{
    return failure(QString::fromUtf8(sentence));
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// In a terminal every control character but a tab acts rather than reads: an escape starts a sequence (one of them
// ends a bracketed paste early, so that what follows runs as typed), others erase, interrupt or end the input.
bool holdsControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar unit) {
        const char16_t code = unit.unicode();
        return code != u'\t' && (code < 0x20 || (code >= 0x7f && code <= 0x9f));
    });
}

} // namespace

std::optional<QString> TextInserter::expectedValue(
    const std::optional<QString>& original, const std::optional<TextRange>& selection, const QString& inserted)
{
    if (!original || !selection || selection->location < 0 || selection->length < 0)
        return std::nullopt;
    if (original->size() < selection->location || original->size() - selection->location < selection->length)
        return std::nullopt;
    QString value = *original;
    value.replace(selection->location, selection->length, inserted);
    return value;
}

Task<InsertionResult> TextInserter::deliver(QString text, std::optional<InsertionTarget> captured)
{
    if (!captured)
        co_return failure("Zindle couldn't identify the focused text field. Your text is ready to copy.");
    const InsertionTarget target = std::move(*captured);
    if (!services_.accessibility.isAvailable())
        co_return failure("Enable Accessibility to insert text into other apps.");
    const bool modifiersReleased = co_await waitForModifiersRelease();
    if (co_await isCancelled())
        co_return failure("Insertion cancelled. Your text is saved in history.");
    if (!modifiersReleased)
        co_return failure("Release the modifier keys, then copy your dictation from Zindle.");
    if (!co_await focusStillOn(target))
        co_return failure("The active field or cursor changed. Your dictation is ready to copy.");
    if (holdsControlCharacter(text) && co_await isTerminalTarget(target)) {
        co_return holdsLineBreak(text)
            ? failure("Multiline text is ready to copy. Review it before pasting into a terminal.")
            : failure("Text with control characters is ready to copy. Review it before pasting into a terminal.");
    }
    const std::optional<QString> expected = expectedValue(target.originalValue, target.selection, text);
    if (auto written = co_await insertThroughAccessibility(text, target, expected))
        co_return *written;
    co_return co_await paste(std::move(text), target, expected);
}

Task<bool> TextInserter::waitForModifiersRelease()
{
    for (int wait = 0; wait < modifierWaits && !co_await isCancelled(); ++wait) {
        if ((services_.keys.modifierFlags() & ModifierFlags::mask) == 0)
            co_return true;
        co_await pause(modifierPoll);
    }
    co_return (services_.keys.modifierFlags() & ModifierFlags::mask) == 0;
}

Task<bool> TextInserter::focusStillOn(InsertionTarget target)
{
    co_return co_await targetUnchanged(target) && !co_await focusIsSecure();
}

// A pasted line break runs a command in a terminal, whichever terminal it is.
Task<bool> TextInserter::isTerminalTarget(InsertionTarget target)
{
    if (AppCatalog::is(target.bundleID, AppKind::terminal))
        co_return true;
    co_return target.element&& co_await target.element->role() == AccessibleRole::terminal;
}

// The result when the field took the edit or refused it, nothing when only a paste can deliver the text.
Task<std::optional<InsertionResult>> TextInserter::insertThroughAccessibility(
    QString text, InsertionTarget target, std::optional<QString> expected)
{
    if (target.prefersPaste || AppCatalog::is(target.bundleID, AppKind::webHosted) || !target.element || !expected)
        co_return std::nullopt;
    if (co_await target.element->canReplaceSelection() != true)
        co_return std::nullopt;
    switch (co_await target.element->replaceSelection(text)) {
    case EditOutcome::unsupported:
        co_return std::nullopt;
    case EditOutcome::failed:
        co_return failure("Accessibility couldn't confirm the edit. Your text is ready in Zindle.");
    case EditOutcome::done:
        break;
    }
    for (int read = 0; read < readBacks; ++read) {
        if (co_await target.element->value() == expected) {
            co_return InsertionResult{true,
                QStringLiteral("Inserted into ") + target.appName + QStringLiteral(" through Accessibility."), false,
                std::nullopt};
        }
        co_await pause(readBackInterval);
    }
    co_return failure("The editor didn't confirm Accessibility insertion. Your text is in Zindle; check the field "
                      "before retrying.");
}

Task<InsertionResult> TextInserter::paste(QString text, InsertionTarget target, std::optional<QString> expected)
{
    if (co_await isCancelled() || !co_await targetUnchanged(target))
        co_return failure("The destination changed. Your text is ready in Zindle.");
    const bool terminal = co_await isTerminalTarget(target);
    // The desktop may ask the user first, at the first paste.
    co_await services_.keys.prepare();
    // The keys cannot be made where the desktop refused to take them.
    if (const QString refusal = services_.keys.refusal(); !refusal.isEmpty())
        co_return failure(refusal + QStringLiteral(" Your dictation is ready to copy."));
    // One paste at a time: the previous one gives the clipboard back before this one takes it. Another waiter may
    // take it while this one looks at the destination again, so look until nobody holds it.
    while (true) {
        while (pendingPaste_) {
            const std::shared_ptr<PasteAcknowledgement> previous = pendingPaste_;
            try {
                co_await previous->ended();
            } catch (const TaskCancelled&) {
                co_return failure("The destination changed. Your text is ready in Zindle.");
            }
        }
        if (co_await isCancelled() || !co_await focusStillOn(target))
            co_return failure("The destination changed. Your text is ready in Zindle.");
        if (!pendingPaste_)
            break;
    }
    // From here to the start of the acknowledgement nothing suspends, so no other paste can come between.
    const std::shared_ptr<PasteboardLease> lease = PasteboardLease::make(text, services_.clipboard);
    if (!lease) {
        automaticPasteChangeCount_ = qint64(services_.clipboard.changeCount());
        co_return failure("Couldn't prepare the clipboard. Try Copy.");
    }
    clipboardLease_ = lease;
    fetchesSinceLease_ = 0;
    if (!services_.keys.sendPaste({target.pid, terminal})) {
        finishLease(lease);
        co_return failure("Couldn't send Paste. Your dictation is ready to copy.");
    }
    const Clock::TimePoint sentAt = Clock::current().now();

    const ElementRef element = target.element;
    // A field that can be read back confirms the paste by its value alone. A quiet spell after a fetch proves
    // nothing there: Chromium fetches once for the page's paste event and again for the text, and on a busy
    // desktop the second fetch can come well after the quiet spell, from a clipboard already given back.
    const bool readsBack = expected && element && !terminal;
    // The watch is one of the inserter's own tasks, so it never outlives the inserter.
    auto check = [this, element, expected, readsBack]() -> Task<bool> {
        if (readsBack)
            co_return co_await element->value() == expected;
        co_return fetchesSinceLease_ > 0 && Clock::current().now() - lastFetch_ >= quietAfterFetch;
    };
    auto finish = [this, lease] { finishLease(lease); };
    pendingPaste_ = PasteAcknowledgement::start(
        acknowledgementChecks, acknowledgementInterval, std::move(check), std::move(finish));
    ownTasks_.keep(pendingPaste_->ended());
    const std::shared_ptr<PasteAcknowledgement> acknowledgement = pendingPaste_;
    co_await pause(acknowledgementGrace);
    if (acknowledgement->confirmed() == true)
        co_return InsertionResult{
            true, QStringLiteral("Inserted into ") + target.appName + QStringLiteral("."), false, sentAt};
    co_return InsertionResult{false,
        QStringLiteral("Paste sent to ") + target.appName + QStringLiteral(". Text is also available in history."),
        true, sentAt};
}

void TextInserter::finishLease(const std::shared_ptr<PasteboardLease>& lease)
{
    if (const auto restoredCount = lease->finish())
        automaticPasteChangeCount_ = qint64(*restoredCount);
    if (clipboardLease_ == lease) {
        clipboardLease_.reset();
        pendingPaste_.reset();
    }
}

void TextInserter::finishPendingPaste()
{
    if (pendingPaste_)
        pendingPaste_->cancel();
    pendingPaste_.reset();
    if (clipboardLease_) {
        if (const auto restoredCount = clipboardLease_->finish())
            automaticPasteChangeCount_ = qint64(*restoredCount);
    }
    clipboardLease_.reset();
}

bool TextInserter::copy(const QString& text)
{
    if (text.isEmpty())
        return false;
    return services_.clipboard.setText(text);
}

} // namespace zindle
