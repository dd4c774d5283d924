#pragma once
// Finding the text field that has the focus in another app, and putting finished text into it: through the
// accessibility tree where the field accepts an edit that can be read back, otherwise through a paste under a lease
// that gives the user's clipboard back. Nothing here throws: a capture that finds nothing leaves its reasons in
// captureDiagnostic(), and every insertion ends in an InsertionResult whose sentence says where the text still is.
//
// One TextInserter serves the whole app, for the life of the process. Main thread: every operation is a task of
// that thread, and the diagnostics and the paste in progress are read and written only there. The operations run as
// the inserter's own tasks: the caller's cancellation reaches them, and the destructor cancels and joins them, so
// none of them wakes to an inserter that is gone.

#include "Insertion/AccessibilityWarmupScheduler.h"
#include "Insertion/InsertionTarget.h"
#include "Insertion/PasteAcknowledgement.h"
#include "Insertion/PasteboardLease.h"
#include "Platform/Accessibility.h"
#include "Platform/RunningApps.h"
#include "Support/Async/OwnedTasks.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zindle {

class Clipboard;
class PasteKeys;

class TextInserter
{
public:
    struct Services
    {
        Accessibility& accessibility;
        RunningApps& apps;
        Clipboard& clipboard;
        PasteKeys& keys;
    };

    explicit TextInserter(Services services);
    ~TextInserter();
    TextInserter(const TextInserter&) = delete;
    TextInserter& operator=(const TextInserter&) = delete;

    // Capture: where the text would go.
    Task<std::optional<InsertionTarget>> capture(bool allowOwnApp = false);
    Task<std::optional<FocusContext>> focusContext();
    Task<bool> sameFocusContext(FocusContext recorded);
    // The target once the focus has come to rest on the recorded field or window, within a short series of tries.
    Task<std::optional<InsertionTarget>> captureAfterFocusSettles(std::optional<FocusContext> context);
    // Whether the target is still what the user is looking at, with the same text and selection.
    Task<bool> destinationUnchanged(InsertionTarget target);
    static std::optional<QString> selectedText(const InsertionTarget& target);
    // The cleaned text before the caret, for cleanup.
    Task<std::optional<QString>> textBeforeCursor(InsertionTarget target);
    QString captureDiagnostic() const { return captureDiagnostic_; }

    // Focus resolution and the tests that everything above uses. The tests ask only the element.
    Task<ElementRef> focusedElement();
    Task<ElementRef> focusedWindow(qint64 pid, ElementRef field);
    Task<bool> isHostedWebEditor(ElementRef element);
    Task<bool> isTextInput(ElementRef element);
    Task<bool> isSecure(ElementRef element);
    // Whether the element that has the keyboard focus is a password field, which must hear and receive nothing.
    Task<bool> passwordFieldFocused();
    QString focusDiagnostic() const { return focusDiagnostic_; }

    // Delivery.
    Task<InsertionResult> insert(QString text, std::optional<InsertionTarget> target);
    // The value the field must hold once `inserted` replaced the selection of `original`.
    static std::optional<QString> expectedValue(
        const std::optional<QString>& original, const std::optional<TextRange>& selection, const QString& inserted);

    // The clipboard.
    // Puts the text on the clipboard for the user, without a lease; false for an empty text or a refused write.
    bool copy(const QString& text);
    // Stops watching the paste in progress and gives the clipboard back now. Called before the app quits.
    void finishPendingPaste();
    bool clipboardLeased() const { return bool(clipboardLease_); }
    bool pastePending() const { return bool(pendingPaste_); }
    // The clipboard's change count that Zindle itself produced last, which the clipboard history must not take for
    // a copy by the user; -1 before the first.
    qint64 automaticPasteChangeCount() const { return automaticPasteChangeCount_; }

    // Warm-up of the apps that build their tree only on demand.
    Task<bool> prepareAccessibility(RunningApp app);
    // The given app, or the frontmost one.
    Task<bool> warmAccessibility(std::optional<RunningApp> app);
    void scheduleAccessibilityWarmup(const RunningApp& app);
    void warmRunningApplications();
    AccessibilityWarmupScheduler& warmupScheduler() { return warmupScheduler_; }

private:
    // The bodies of the operations above, for the inserter's own use inside a task it already owns.
    Task<std::optional<InsertionTarget>> captureTarget(bool allowOwnApp);
    Task<std::optional<FocusContext>> findFocusContext();
    Task<bool> focusContextHolds(FocusContext recorded);
    Task<std::optional<InsertionTarget>> settledTarget(std::optional<FocusContext> context);
    Task<bool> targetUnchanged(InsertionTarget target);
    Task<std::optional<QString>> contextBeforeCursor(InsertionTarget target);
    Task<ElementRef> findFocusedElement();
    Task<ElementRef> findFocusedWindow(qint64 pid, ElementRef field);
    Task<bool> focusIsSecure();
    Task<InsertionResult> deliver(QString text, std::optional<InsertionTarget> target);
    Task<bool> wakeIfListed(RunningApp app);
    Task<bool> warmFrontOr(std::optional<RunningApp> app);

    Task<std::optional<FocusContext>> currentFocusContext(const RunningApp& app);
    // Nothing when the field did not answer for its text and its caret.
    Task<std::optional<InsertionTarget>> makeTarget(RunningApp app, ElementRef element);
    Task<bool> focusStillOn(InsertionTarget target);
    Task<bool> isTerminalTarget(InsertionTarget target);
    Task<std::optional<InsertionResult>> insertThroughAccessibility(
        QString text, InsertionTarget target, std::optional<QString> expected);
    Task<InsertionResult> paste(QString text, InsertionTarget target, std::optional<QString> expected);
    Task<bool> waitForModifiersRelease();
    void finishLease(const std::shared_ptr<PasteboardLease>& lease);
    bool isRunning(qint64 pid) const;
    bool isOwnProcess(const RunningApp& app) const;

    Services services_;
    QString captureDiagnostic_ = QStringLiteral("No focus capture yet.");
    QString focusDiagnostic_;
    std::shared_ptr<PasteboardLease> clipboardLease_;
    std::shared_ptr<PasteAcknowledgement> pendingPaste_;
    qint64 automaticPasteChangeCount_ = -1;
    Clock::TimePoint lastFetch_{};
    int fetchesSinceLease_ = 0;
    QMetaObject::Connection fetchWatch_;
    AccessibilityWarmupScheduler warmupScheduler_;
    OwnedTasks ownTasks_;
};

} // namespace zindle
