#pragma once
// The accessibility trees of the desktop's apps, our own windows included: which element has the focus, what a text
// field holds and where its caret is, and a way to replace its selection. Insertion finds and fills fields through
// it; app control walks, names and presses elements through it.
//
// Every call is awaitable and bounded by a short time-out: an app that is frozen, busy or gone costs at most that
// time-out a call, and its answers read as absent. Text offsets and lengths are UTF-16 code units whatever the
// toolkit counts in. Main thread: await from main-thread tasks; the back end talks to the apps on a thread of its own.

#include "Support/Async/Task.h"

#include <QFlags>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zindle {

// A piece of a text in UTF-16 code units; a caret is a range of length 0.
struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const TextRange&) const = default;
};

// The kinds of element that insertion tells apart; every other kind is `other` (roleName() says which).
enum class AccessibleRole {
    unknown,
    application,
    window,
    textField,
    textArea,
    terminal, // a terminal's screen: it takes text only through a paste
    comboBox,
    passwordText, // a field whose text is hidden
    webArea, // the document of a web page
    staticText,
    group,
    other,
};

enum class AccessibleState : quint32 {
    focused = 1 << 0,
    focusable = 1 << 1,
    editable = 1 << 2,
    readOnly = 1 << 3,
    active = 1 << 4, // a window that has the focus
    showing = 1 << 5,
    enabled = 1 << 6,
    selected = 1 << 7,
    checked = 1 << 8,
    multiLine = 1 << 9,
    pressed = 1 << 10, // a toggle button that is down
    indeterminate = 1 << 11, // a check box that is neither on nor off
    selectable = 1 << 12,
};
Q_DECLARE_FLAGS(AccessibleStates, AccessibleState)
Q_DECLARE_OPERATORS_FOR_FLAGS(AccessibleStates)

enum class EditOutcome {
    done,
    unsupported, // the element offers no way to edit its text; nothing changed
    failed, // the edit was refused or timed out part-way; the text may have changed
};

class AccessibleElement;
using ElementRef = std::shared_ptr<AccessibleElement>;

// One node of an app's tree. It may stop being valid at any time; its reads then answer nothing.
class AccessibleElement
{
public:
    virtual ~AccessibleElement() = default;

    // The same node of the same app, without asking the app.
    virtual bool same(const AccessibleElement& other) const = 0;

    virtual Task<std::optional<qint64>> pid() = 0;
    virtual Task<std::optional<AccessibleRole>> role() = 0;
    // The toolkit's own name for the role ("push button"), for accounts of what was found and for app control.
    virtual Task<QString> roleName() = 0;
    // The title of a window, the label of a control.
    virtual Task<std::optional<QString>> name() = 0;
    // The words that label a control from outside it (a label beside a field) or, failing those, its placeholder.
    virtual Task<std::optional<QString>> label() { co_return std::nullopt; }
    // The longer description a control offers, as a tooltip would.
    virtual Task<std::optional<QString>> description() { co_return std::nullopt; }
    // The address of the page a document element shows.
    virtual Task<std::optional<QString>> documentURL() { co_return std::nullopt; }
    virtual Task<std::optional<AccessibleStates>> states() = 0;

    virtual Task<ElementRef> parent() = 0;
    virtual Task<std::vector<ElementRef>> children() = 0;
    // The top-level window that holds the element.
    virtual Task<ElementRef> window() = 0;
    // The element inside this one that has the keyboard focus. An app answers with its active window's focus.
    virtual Task<ElementRef> focusedElement() = 0;
    // An app's window that has the focus.
    virtual Task<ElementRef> focusedWindow() = 0;

    // The text, which an element without any reads as absent, with nothing to edit. The whole text:
    virtual Task<std::optional<QString>> value() { co_return std::nullopt; }
    // The selection, or the caret when nothing is selected.
    virtual Task<std::optional<TextRange>> selection() { co_return std::nullopt; }
    virtual Task<std::optional<QString>> selectedText() { co_return std::nullopt; }
    virtual Task<std::optional<QString>> text(TextRange range)
    {
        Q_UNUSED(range);
        co_return std::nullopt;
    }
    // Whether replaceSelection can work here; nothing when the app did not answer.
    virtual Task<std::optional<bool>> canReplaceSelection() { co_return false; }
    // Puts `text` in place of the selection (at the caret when nothing is selected).
    virtual Task<EditOutcome> replaceSelection(QString text)
    {
        Q_UNUSED(text);
        co_return EditOutcome::unsupported;
    }

    // What the element can be made to do; by default nothing.
    virtual Task<std::vector<QString>> actions() { co_return std::vector<QString>{}; }
    virtual Task<bool> doAction(QString action)
    {
        Q_UNUSED(action);
        co_return false;
    }

    // Gives the element the keyboard focus; false when it cannot take it.
    virtual Task<bool> grabFocus() { co_return false; }
    // Moves a scrolling container one page along its scroll bar, towards the end when `forward`; false when it has
    // no such scroll bar or is at that end already.
    virtual Task<bool> scrollPage(Qt::Orientation orientation, bool forward)
    {
        Q_UNUSED(orientation);
        Q_UNUSED(forward);
        co_return false;
    }
};

class Accessibility : public QObject
{
    Q_OBJECT
public:
    // The desktop's accessibility service answers; without it no app's fields can be found.
    virtual bool isAvailable() const = 0;
    // The app of that process, or nothing when it shows no tree.
    virtual Task<ElementRef> application(qint64 pid) = 0;
    // The element that the desktop last reported as taking the keyboard focus, in any app.
    virtual Task<ElementRef> focusedElement() = 0;
    // Asks an app that builds its tree only on demand to build it now; true when the app was reached.
    virtual Task<bool> wake(qint64 pid) = 0;
};

} // namespace zindle
