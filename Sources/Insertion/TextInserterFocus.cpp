// TextInserter: which element has the focus, and what kind of element it is.

#include "Insertion/FocusedInputResolver.h"
#include "Insertion/TextInserter.h"

namespace zindle {
namespace {

// Counts the starting element too, so isHostedWebEditor looks at no more than 15 ancestors.
constexpr int webAreaSearchLimit = 16;

// How the frontmost app answered when asked for its focus, for the account of a failed resolution.
enum class AppFocusStatus { answered = 0, noFocus = 1, noTree = 2 };

// Turns a null reference into an empty optional, so the resolver callbacks built on it never hand
// out an optional that holds null.
std::optional<ElementRef> present(ElementRef element)
{
    if (element)
        return element;
    return std::nullopt;
}

Task<std::optional<ElementRef>> presentParent(ElementRef element)
{
    co_return present(co_await element->parent());
}

Task<std::optional<ElementRef>> presentWindow(ElementRef element)
{
    co_return present(co_await element->window());
}

Task<std::optional<ElementRef>> presentFocus(ElementRef element)
{
    co_return present(co_await element->focusedElement());
}

// A pid that cannot be read compares unequal, so an element with an unknown owner is not taken as
// the app's.
Task<bool> ownedByProcess(ElementRef element, qint64 pid)
{
    co_return co_await element->pid() == pid;
}

// States that cannot be read count as the state not being set.
Task<bool> hasState(ElementRef element, AccessibleState state)
{
    const auto states = co_await element->states();
    co_return states && states->testFlag(state);
}

Task<bool> holdsOnlyTextOrOthers(ElementRef element)
{
    const auto role = co_await element->role();
    co_return role == AccessibleRole::staticText || role == AccessibleRole::group || role == AccessibleRole::unknown;
}

// Dereferences without a null test, unlike the comparison used for captured targets. The
// candidates given to the resolver must therefore be non-null.
bool sameElement(const ElementRef& left, const ElementRef& right)
{
    return left->same(*right);
}

Task<QString> roleNameOf(ElementRef element, QString fallback)
{
    if (!element)
        co_return fallback;
    const QString name = co_await element->roleName();
    co_return name.isEmpty() ? fallback : name;
}

} // namespace

Task<bool> TextInserter::isSecure(ElementRef element)
{
    co_return co_await element->role() == AccessibleRole::passwordText;
}

// Looks the focus up afresh instead of relying on a captured element, so focusStillOn notices a
// password field that has the focus now. No focus at all gives false.
Task<bool> TextInserter::focusIsSecure()
{
    const ElementRef focused = co_await findFocusedElement();
    co_return focused&& co_await isSecure(focused);
}

// Combines three answers that may be missing or disagree: whether the selection can be replaced,
// the role and the states. Read-only wins over everything, then a readable state set without the
// editable flag, and only then do the positive signs count.
Task<bool> TextInserter::isTextInput(ElementRef element)
{
    const bool settable = (co_await element->canReplaceSelection()).value_or(false);
    const auto role = co_await element->role();
    const auto states = co_await element->states();
    const bool readOnly = states && states->testFlag(AccessibleState::readOnly);
    // A terminal's screen never says it is editable, yet it takes what is pasted into it.
    if (role == AccessibleRole::terminal)
        co_return !readOnly;
    // Past this line the states are either unreadable or include editable. An element that claims
    // its selection can be replaced is still refused if its readable states lack that flag.
    if (readOnly || (states && !states->testFlag(AccessibleState::editable)))
        co_return false;
    if (role == AccessibleRole::application)
        co_return false;
    // Comes before the role tests so that a web area or static text marked editable is accepted,
    // as a page that is itself an editor may be.
    if (settable || (states && states->testFlag(AccessibleState::editable)))
        co_return true;
    if (role == AccessibleRole::staticText || role == AccessibleRole::webArea)
        co_return false;
    // Reached only with unreadable states and no sign that the selection can be replaced, so the
    // role alone decides.
    co_return role == AccessibleRole::textField || role == AccessibleRole::textArea || role == AccessibleRole::comboBox;
}

// Gathers possible starting points, lets the resolver pick the input among them, and returns null
// with focusDiagnostic_ filled in when it finds none. Callers still have to test the result with
// isSecure and isTextInput.
Task<ElementRef> TextInserter::findFocusedElement()
{
    const std::optional<RunningApp> front = services_.apps.frontmost();
    if (!front)
        co_return nullptr;
    const qint64 pid = front->pid;
    const ElementRef app = co_await services_.accessibility.application(pid);
    const ElementRef appFocus = app ? co_await app->focusedElement() : nullptr;
    const ElementRef systemFocus = co_await services_.accessibility.focusedElement();
    std::vector<ElementRef> candidates;
    // The specific answers go in first and the broad ones last: the app's focus, the system's
    // focus, the focused window, then the app itself. Null answers are left out because the
    // callbacks dereference what they get.
    if (appFocus)
        candidates.push_back(appFocus);
    if (systemFocus)
        candidates.push_back(systemFocus);
    if (app) {
        if (ElementRef window = co_await app->focusedWindow())
            candidates.push_back(window);
        candidates.push_back(app);
    }

    // The resolver's belongsToApp callback holds a reference to this object, so it must be
    // declared first and stay alive until resolve has finished.
    const FocusedElementOwnership<ElementRef> ownership{
        .same = sameElement,
        .ownedByApp = [pid](ElementRef element) { return ownedByProcess(std::move(element), pid); },
        .window = presentWindow,
        .parent = presentParent,
    };
    const FocusedInputResolver<ElementRef> resolver{
        .same = sameElement,
        .belongsToApp = [&ownership](ElementRef element) { return ownership.contains(std::move(element)); },
        .isInput = [this](ElementRef element) { return isTextInput(std::move(element)); },
        .isSecure = [this](ElementRef element) { return isSecure(std::move(element)); },
        .canUseParent = holdsOnlyTextOrOthers,
        .focus = presentFocus,
        .parent = presentParent,
        .children = [](ElementRef element) { return element->children(); },
        .isFocused = [](ElementRef element) { return hasState(std::move(element), AccessibleState::focused); },
    };
    if (auto found = co_await resolver.resolve(candidates))
        co_return *found;

    const AppFocusStatus status =
        !app ? AppFocusStatus::noTree : (appFocus ? AppFocusStatus::answered : AppFocusStatus::noFocus);
    // From here on the queries only feed the diagnostic. The owner reads "host" when the system
    // focus has the front app's pid, "remote" when it has another, and "unavailable" when there is
    // no focus or no pid.
    const std::optional<qint64> systemOwner = systemFocus ? co_await systemFocus->pid() : std::nullopt;
    const QString owner = !systemOwner ? QStringLiteral("unavailable")
        : *systemOwner == pid          ? QStringLiteral("host")
                                       : QStringLiteral("remote");
    // Counts the app's direct children in the accessibility tree, and is 0 when the app has no
    // tree.
    const size_t windows = app ? (co_await app->children()).size() : 0;
    focusDiagnostic_ = (front->bundleID.isEmpty() ? QStringLiteral("unknown app") : front->bundleID) +
        QStringLiteral(" · app focus AX status ") + QString::number(int(status)) + QStringLiteral(" · system role ") +
        co_await roleNameOf(systemFocus, QStringLiteral("unavailable")) + QStringLiteral(" · system owner ") + owner +
        QStringLiteral(" · windows ") + QString::number(windows) + QStringLiteral(".");
    co_return nullptr;
}

// Takes the first window offered by the app's own answer, then the field's window, then a direct
// child of the app with the focused state. Later sources are asked only when the earlier ones gave
// nothing.
Task<ElementRef> TextInserter::findFocusedWindow(qint64 pid, ElementRef field)
{
    const ElementRef app = co_await services_.accessibility.application(pid);
    ElementRef window = app ? co_await app->focusedWindow() : nullptr;
    if (!window && field)
        window = co_await field->window();
    if (!window && app) {
        for (const ElementRef& candidate : co_await app->children()) {
            if (co_await hasState(candidate, AccessibleState::focused)) {
                window = candidate;
                break;
            }
        }
    }
    // Applies to all three sources. A window of another process, or one whose pid cannot be read,
    // gives null, and no further source is tried.
    if (window && co_await window->pid() == pid)
        co_return window;
    co_return nullptr;
}

// Climbs from the element through its parents until it meets a web area. The parameter is a value
// because the loop reassigns it on the way up.
Task<bool> TextInserter::isHostedWebEditor(ElementRef element)
{
    std::vector<ElementRef> visited;
    for (int step = 0; step < webAreaSearchLimit && element; ++step) {
        // Guards against parent links that form a loop. If A's parent is B and B's parent is A,
        // the third step finds A already visited and gives up. same() is used because one element
        // may be reached through different references.
        if (std::any_of(visited.begin(), visited.end(), [&](const ElementRef& seen) { return seen->same(*element); }))
            co_return false;
        visited.push_back(element);
        if (co_await element->role() == AccessibleRole::webArea)
            co_return true;
        element = co_await element->parent();
    }
    co_return false;
}

} // namespace zindle
