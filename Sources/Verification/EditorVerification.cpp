// The two editor checks: a fixed phrase put over a selected word in a window of the app's own, through the
// controller's capture and insertion, once in a plain text view and once in each field of a web page.

#include "Verification/InterfaceVerification.h"

#include "AppStore/AppShared.h"
#include "AppStore/SessionState.h"
#include "Cleanup/Rules/SelectionEdit.h"
#include "Core/AppCatalog.h"
#include "Feedback/MediaClock.h"
#include "Verification/HostedEditorPage.h"
#include "Verification/VerificationContext.h"
#include "Verification/VerificationSupport.h"
#include "Views/RecordingPill.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPluginLoader>
#include <QVBoxLayout>

#include <cmath>

namespace zindle {

namespace {

// "Before " fills positions 0 to 6, so OLD spans 7 to 10. The checks select by these numbers, and
// the web page repeats this text: a change here must also reach the page, the selection offsets
// and both expected texts.
const QString startingText = QStringLiteral("Before OLD after");
const QString nativeInserted = QStringLiteral("Zindle insertion check.");
const QString nativeExpected = QStringLiteral("Before Zindle insertion check. after");
const QString hostedInserted = QStringLiteral("hosted editor check");
const QString hostedExpected = QStringLiteral("Before hosted editor check after");
const QString sentence = QStringLiteral("Hey, John. Let's meet at 5:00.");
const QString instruction = QStringLiteral("Make that four.");
// The instruction must turn 5:00 into 4:00 and leave the rest of the sentence as it was, since the
// comparison is exact.
const QString editedSentence = QStringLiteral("Hey, John. Let's meet at 4:00.");

// Keeps one check window at a time: the former one is scheduled for deletion and the shared
// pointer moves to the new one. Delete-on-close is off, so closing a window only hides it and the
// shared pointer stays valid.
QWidget* makeCheckWindow(const QString& title)
{
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(title);
    window->setGeometry(200, 200, 700, 400);
    window->setFixedSize(700, 400);
    if (InterfaceVerification::window)
        InterfaceVerification::window->deleteLater();
    InterfaceVerification::window = window;
    return window;
}

// Brings the window to the front as the key window; the window manager is asked, whatever app is in front.
void bringForward(QWidget* window, QWidget* focus)
{
    // The window is shown first, because raising and activating act on a window that is already on
    // the screen.
    window->show();
    window->raise();
    window->activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

// The glass and motion check's content: a busy gradient, rows of text, and the recording pill over them.
class MotionBoard final : public QWidget
{
public:
    // The pill is created after the rows, so it stacks above them. It is left out of the layout,
    // which would otherwise place it in the column with the text; resizeEvent positions it
    // instead.
    MotionBoard(AppShared& app, const WaveformSignal& waveform, QWidget* parent) : QWidget(parent)
    {
        auto* rows = new QVBoxLayout(this);
        rows->setSpacing(20);
        rows->setAlignment(Qt::AlignCenter);
        for (int i = 0; i < 7; ++i) {
            auto* row = new QLabel(QStringLiteral("Clear glass · Background stays visible"), this);
            row->setTextFormat(Qt::PlainText);
            QFont font = row->font();
            font.setPixelSize(24);
            font.setWeight(QFont::Medium);
            row->setFont(font);
            row->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 191)"));
            row->setAlignment(Qt::AlignCenter);
            rows->addWidget(row);
        }
        pill_ = new RecordingPill(app, waveform, this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Centres the pill at its current size: in a board of 700 by 400, a pill of 200 by 40
        // would go to (250, 180).
        const QSize size = pill_->size();
        pill_->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(0, 122, 255));
        gradient.setColorAt(1.0 / 3, QColor(50, 173, 230));
        gradient.setColorAt(2.0 / 3, QColor(0, 199, 190));
        gradient.setColorAt(1, QColor(255, 149, 0));
        painter.fillRect(rect(), gradient);
    }

private:
    RecordingPill* pill_;
};

Task<void> glassAndMotion(VerificationContext& context, QWidget* window)
{
    window->setWindowTitle(QStringLiteral("Zindle glass and motion check"));
    // deleteLater leaves the child list unchanged while the loop walks it. The cast passes over
    // children that are not widgets. The text view goes too, so the caller must be done with it by
    // now.
    for (QObject* child : window->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->deleteLater();
    auto* board = new MotionBoard(context.app, context.waveform, window);
    board->setGeometry(window->rect());
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    board->show();
    context.app.sessionState().phase = SessionPhase::recording;
    context.waveform.append(0.1f, mediaTime());
    // The levels run from 0.1 to about 0.75: at k = 21 the sine of 1.575 is nearly 1, which gives
    // 0.65 + 0.1. The absolute value makes a pulse of about 42 steps, or 1.4 seconds. The last
    // step only waits, so that the level before it gets its time on screen.
    for (int k = 1; k <= 1800; ++k) {
        co_await Verification::pause(0.033);
        if (k < 1800)
            context.waveform.append(float(std::abs(std::sin(0.075 * k)) * 0.65 + 0.1), mediaTime());
    }
    context.app.sessionState().phase = SessionPhase::complete;
}

} // namespace

// Tries the same replacement twice, first with the target as captured and then steered to the
// paste route, and records both in one report. The window is left open at the end.
Task<void> InterfaceVerification::run(VerificationContext& context, QString output, bool motion)
{
    QWidget* window = makeCheckWindow(QStringLiteral("Zindle typing check"));
    auto* view = new QPlainTextEdit(window);
    view->setGeometry(20, 20, 660, 360);
    QFont font = view->font();
    font.setPointSize(24);
    view->setFont(font);
    bringForward(window, view);
    // Gives the window manager time to show and activate the window, since the capture below
    // depends on the focus.
    co_await Verification::pause(1);

    QJsonObject report;
    for (const bool paste : {false, true}) {
        // Each round starts from the full text again, because the round before has replaced the
        // selected word.
        view->setPlainText(startingText);
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(7);
        // KeepAnchor leaves the anchor at 7 while the cursor moves to 10, which selects OLD.
        cursor.setPosition(10, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
        bringForward(window, view);
        co_await Verification::pause(0.15);
        const QString key = paste ? QStringLiteral("paste") : QStringLiteral("accessibility");
        std::optional<InsertionTarget> target = co_await context.inserter.capture(true);
        if (!target) {
            // A failed capture is recorded as plain text in place of the result object, and the
            // other route still gets its turn.
            report.insert(key, QStringLiteral("No target"));
            continue;
        }
        if (paste) {
            // A web-hosted app's id sends the insertion down the paste route.
            target->bundleID = AppCatalog::bundleIDs(AppKind::webHosted).front();
            // With the flag off and the captured selection dropped, the id set above is what marks
            // this target for pasting.
            target->prefersPaste = false;
            target->selectedValue = std::nullopt;
        }
        // Read before the insertion so that the report can tell whether the clipboard came back.
        // Both sides are optional, so a clipboard without text before and after also counts as
        // restored.
        const std::optional<QString> before = context.clipboardText();
        const InsertionResult result = co_await context.inserter.insert(nativeInserted, target);
        report.insert(key,
            QJsonObject{
                {QStringLiteral("message"), result.message},
                {QStringLiteral("delivered"), result.delivered},
                {QStringLiteral("correctText"), view->toPlainText() == nativeExpected},
                {QStringLiteral("clipboardRestored"), context.clipboardText() == before},
            });
    }
    // Written before the motion part, so the results are there while that minute still runs.
    Verification::writeReport(output, report);
    if (motion)
        co_await glassAndMotion(context, window);
}

namespace {

// The page holds a text area and a content-editable element, both starting with the same text.
const QString hostedPage = QStringLiteral(
    "<!doctype html><html><body>\n"
    "<textarea id=\"plain\">Before OLD after</textarea>\n"
    "<div id=\"rich\" contenteditable=\"true\" role=\"textbox\" aria-label=\"Test composer\">Before OLD after</div>\n"
    "</body></html>");

// Focuses the field, selects positions 7 to 10 and answers whether the field really has the focus.
// The text area has setSelectionRange; the editable element lacks it and needs a DOM range over
// its first child, which must be the text node holding the whole text. The id goes into the script
// as it stands, between single quotes.
QString focusScript(const QString& id)
{
    return QStringLiteral("(() => { const field = document.getElementById('") + id +
        QStringLiteral("'); field.focus();\n"
                       "  if (field.setSelectionRange) field.setSelectionRange(7, 10);\n"
                       "  else { const range = document.createRange(); range.setStart(field.firstChild, 7); "
                       "range.setEnd(field.firstChild, 10);\n"
                       "    const selection = window.getSelection(); selection.removeAllRanges(); "
                       "selection.addRange(range); }\n"
                       "  return document.activeElement === field;\n"
                       "})()");
}

QString readScript(const QString& id)
{
    return QStringLiteral("document.getElementById('") + id + QStringLiteral("').value ?? document.getElementById('") +
        id + QStringLiteral("').textContent");
}

// Overwrites the whole content before selecting it, so the edit check doesn't depend on what the
// insertion before it left behind. It returns nothing, and the caller ignores the answer.
QString sentenceScript(const QString& id)
{
    return QStringLiteral("(() => { const field = document.getElementById('") + id +
        QStringLiteral("');\n"
                       "  if (field.setSelectionRange) field.value = \"Hey, John. Let's meet at 5:00.\";\n"
                       "  else field.textContent = \"Hey, John. Let's meet at 5:00.\";\n"
                       "  field.focus();\n"
                       "  if (field.setSelectionRange) field.setSelectionRange(0, field.value.length);\n"
                       "  else { const range = document.createRange(); range.selectNodeContents(field);\n"
                       "    const selection = window.getSelection(); selection.removeAllRanges(); "
                       "selection.addRange(range); }\n"
                       "})()");
}

HostedEditorPage* loadHostedEditorPage()
{
    // Static, so the loader is made at the first call, when the application object that
    // applicationDirPath needs exists, and is used again later. A plug-in that is absent or of
    // another type ends as null, which the caller must check.
    static QPluginLoader loader(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ZindleHostedEditorPage.so")));
    return qobject_cast<HostedEditorPage*>(loader.instance());
}

// One script's answer, awaited on the loop.
class Evaluation
{
public:
    // The script starts at construction, not at the await. The callback holds its own share of the
    // state, so the state outlives this object if the answer comes late. An answer that comes
    // before the await sets done, and the coroutine then doesn't suspend at all.
    Evaluation(HostedEditorPage& page, QWidget* view, QString script) : state_(std::make_shared<State>())
    {
        page.evaluate(view, script, [state = state_](std::optional<QVariant> value) {
            // The value and the done mark are stored before the resume, because the resumed
            // coroutine reads the value at once. The handle is taken out first, so that no later
            // call can resume the same coroutine again.
            state->value = std::move(value);
            state->done = true;
            if (state->waiter)
                std::exchange(state->waiter, {}).resume();
        });
    }
    // No lock covers the step from this test to await_suspend, so the answer must arrive on the
    // thread that awaits.
    bool await_ready() const { return state_->done; }
    void await_suspend(std::coroutine_handle<> waiter) { state_->waiter = waiter; }
    // Moves the answer out, so an evaluation is to be awaited only once.
    std::optional<QVariant> await_resume() { return std::move(state_->value); }

private:
    struct State
    {
        bool done = false;
        std::optional<QVariant> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> state_;
};

// Takes the answer only when its type is exactly T, without QVariant's conversions: a number 1 or
// the text "true" is no answer for bool. A missing answer and one of another type both come back
// as nothing.
template <class T>
std::optional<T> answerOf(const std::optional<QVariant>& value)
{
    if (!value || value->metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value->value<T>();
}

// Waits for the inserter to give up the clipboard so that the next step doesn't run into the last
// paste. It tries 20 times, 0.1 seconds apart, and after about 2 seconds returns even if the lease
// still holds.
Task<void> waitForLease(TextInserter& inserter)
{
    for (int i = 0; i < 20 && inserter.clipboardLeased(); ++i)
        co_await Verification::pause(0.1);
}

// The web page's view in its check window, and the plug-in that runs scripts in it.
struct HostedEditor
{
    // Plain pointers that own nothing. The struct is passed by value into the coroutines, so each
    // has its own copy across its awaits.
    HostedEditorPage* page;
    QWidget* window;
    QWidget* view;

    Evaluation evaluate(const QString& script) const { return Evaluation(*page, view, script); }
};

std::optional<HostedEditor> openHostedEditor()
{
    HostedEditorPage* page = loadHostedEditorPage();
    // Checked before any window is made, so a missing plug-in leaves nothing on the screen.
    if (!page)
        return std::nullopt;
    page->enableAccessibility();
    QWidget* window = makeCheckWindow(QStringLiteral("Zindle hosted editor check"));
    QWidget* view = page->createView(hostedPage, QSize(700, 400), window);
    view->setGeometry(0, 0, 700, 400);
    bringForward(window, view);
    return HostedEditor{page, window, view};
}

Task<void> waitUntilLoaded(HostedEditor editor)
{
    // Asks up to 30 times, 0.1 seconds apart, so about 3 seconds plus the scripts' own time. The
    // test for the field matters because a blank document can also be complete before the page
    // replaces it. Running out of tries raises no error; the field checks that follow then show
    // the result.
    for (int i = 0; i < 30; ++i) {
        const std::optional<QVariant> ready = co_await editor.evaluate(
            QStringLiteral("document.readyState === 'complete' && document.getElementById('plain') !== null"));
        if (answerOf<bool>(ready) == true)
            co_return;
        co_await Verification::pause(0.1);
    }
}

// The page's fields reach the accessibility tree a little after they take the focus.
Task<std::optional<InsertionTarget>> captureFocusedField(TextInserter& inserter)
{
    std::optional<InsertionTarget> target;
    // Up to 15 captures with 0.1 seconds after each failed one. The result is still empty if none
    // succeeds.
    for (int attempt = 0; attempt < 15 && !target; ++attempt) {
        target = co_await inserter.capture(true);
        if (!target)
            co_await Verification::pause(0.1);
    }
    co_return target;
}

struct FieldInsertion
{
    bool passed = false;
    QJsonObject report;
};

// Puts the phrase over the word that the page selected in the field, as a dictation would.
Task<FieldInsertion> insertIntoField(VerificationContext& context, HostedEditor editor, QString id)
{
    bringForward(editor.window, editor.view);
    // Goes into the report as a hint for reading a failure and doesn't decide whether the check
    // passes.
    const bool focused = answerOf<bool>(co_await editor.evaluate(focusScript(id))).value_or(false);
    co_await Verification::pause(0.1);
    const std::optional<InsertionTarget> target = co_await captureFocusedField(context.inserter);
    // Read before the insertion, so that it belongs to the capture above.
    const QString capture = context.inserter.captureDiagnostic();
    // The time covers the insertion alone, without the focus script, the pause or the capture
    // attempts. Seconds become milliseconds, so 0.25 is reported as 250.
    const Clock::TimePoint start = Clock::current().continuousNow();
    const InsertionResult result = co_await context.inserter.insert(hostedInserted, target);
    const double milliseconds = secondsBetween(start, Clock::current().continuousNow()) * 1000;
    // A script without a text answer gives nothing, which never equals the expected text, so it
    // counts as wrong.
    const bool correct = answerOf<QString>(co_await editor.evaluate(readScript(id))) == std::optional(hostedExpected);
    // A paste that was sent but not confirmed passes too, because the text read back from the page
    // is the real proof. Recovery is reported as needed only when the insertion was neither
    // delivered nor left unconfirmed.
    co_return FieldInsertion{correct && (result.delivered || result.pasteUnconfirmed),
        QJsonObject{
            {QStringLiteral("correctText"), correct},
            {QStringLiteral("needsRecovery"), !result.delivered && !result.pasteUnconfirmed},
            {QStringLiteral("focusedByJS"), focused},
            {QStringLiteral("prefersPaste"), target && target->prefersPaste},
            {QStringLiteral("message"), result.message},
            {QStringLiteral("capture"), capture},
            {QStringLiteral("insertionMs"), milliseconds},
        }};
}

// Selects the field's whole sentence and edits it by the spoken instruction, through the rules alone.
Task<bool> editSelectedSentence(VerificationContext& context, HostedEditor editor, QString id)
{
    // Returns false at the first step that yields nothing: no target, no selected text, or a rule
    // result other than an edit. The replacement covers the whole selection, so the field must
    // then hold exactly the edited sentence.
    co_await editor.evaluate(sentenceScript(id));
    co_await Verification::pause(0.15);
    const std::optional<InsertionTarget> target = co_await context.inserter.capture(true);
    if (!target)
        co_return false;
    const std::optional<QString> selected = TextInserter::selectedText(*target);
    if (!selected)
        co_return false;
    const SelectionEdit::Result edit = SelectionEdit::resolve(*selected, instruction);
    const auto* replacement = std::get_if<SelectionEdit::Edited>(&edit);
    if (!replacement)
        co_return false;
    const InsertionResult result = co_await context.inserter.insert(replacement->text, target);
    const std::optional<QString> text = answerOf<QString>(co_await editor.evaluate(readScript(id)));
    co_return (result.delivered || result.pasteUnconfirmed) && text == std::optional(editedSentence);
}

} // namespace

// Runs the word replacement and then the spoken edit in each field, and returns 0 only if all of
// them pass. Without the plug-in it returns 1 and writes no report.
Task<int> InterfaceVerification::runHostedEditor(VerificationContext& context, QString output)
{
    const std::optional<HostedEditor> editor = openHostedEditor();
    if (!editor) {
        Verification::printLine(QStringLiteral("The hosted editor check needs the web page plug-in beside Zindle."));
        co_return 1;
    }
    co_await waitUntilLoaded(*editor);
    QJsonObject report{{QStringLiteral("accessibility"), context.accessibilityTrusted()}};
    bool passed = true;
    // The ids serve as element ids in the page and as keys in the report, where the edit's result
    // goes under "plainSelectedEdit" or "richSelectedEdit".
    for (const QString& id : {QStringLiteral("plain"), QStringLiteral("rich")}) {
        const FieldInsertion insertion = co_await insertIntoField(context, *editor, id);
        report.insert(id, insertion.report);
        co_await waitForLease(context.inserter);
        const bool edited = co_await editSelectedSentence(context, *editor, id);
        report.insert(id + QStringLiteral("SelectedEdit"), edited);
        co_await waitForLease(context.inserter);
        // Both results are already computed here, so a failure in the first field doesn't keep the
        // second from being checked.
        passed = passed && insertion.passed && edited;
    }
    report.insert(QStringLiteral("passed"), passed);
    Verification::writeReport(output, report);
    editor->window->close();
    co_return passed ? 0 : 1;
}

} // namespace zindle
