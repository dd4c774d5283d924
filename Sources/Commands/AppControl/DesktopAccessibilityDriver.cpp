/*
 * Reads the frontmost app's accessibility tree into an observation, carries out one step on it and
 * judges from a second observation whether the step took effect. observe() wakes the tree if
 * needed, then walk() goes through it breadth first and records each control under an id made from
 * its path, together with the element behind it. execute() takes a step and the observation it was
 * planned on, finds the element by that id, and hands over to the method for that kind of step.
 * Before keys are sent, the live focus is compared with the observed element, because keys land
 * wherever the focus is. verify() relies on the fingerprints collected during the two walks.
 */
#include "Commands/AppControl/DesktopAccessibilityDriver.h"

#include "Platform/RunningApps.h"
#include "Support/Async/Clock.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Numbers.h"

#include <QLocale>

#include <cmath>
#include <deque>
#include <map>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using Error = AppCommandAutomationError;

// These sets hold the names that axRole() returns. AXWebArea is in this one and among the scroll
// roles; it takes text only if the page also reports itself editable.
const std::set<QString> textEntryRoles{u"AXTextField"_s, u"AXTextArea"_s, u"AXComboBox"_s, u"AXWebArea"_s};
// A role missing here, such as AXSwitch, can still be pressed if the element offers a fitting
// action of its own.
const std::set<QString> pressRoles{
    u"AXButton"_s, u"AXCheckBox"_s, u"AXRadioButton"_s, u"AXPopUpButton"_s, u"AXMenuItem"_s, u"AXLink"_s};
const std::set<QString> scrollRoles{u"AXScrollArea"_s, u"AXWebArea"_s, u"AXList"_s, u"AXTable"_s};
const std::set<QString> toggleRoles{u"AXCheckBox"_s, u"AXRadioButton"_s, u"AXSwitch"_s};

// Containers that only lay out their children; the walk looks through them without spending a level.
bool isFiller(const QString& roleName)
{
    return roleName == "filler"_L1 || roleName == "panel"_L1 || roleName == "section"_L1;
}

// Turns empty text into no text, so later code needs to ask only whether a name or label is set.
std::optional<QString> present(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

QString displayName(const AppCommandControl& control)
{
    return control.title.value_or(control.label.value_or(control.role));
}

// What a toggle, a selectable element or nothing else shows of its state; fields show theirs in their value.
std::optional<QString> controlState(const QString& role, AccessibleStates states)
{
    if (textEntryRoles.contains(role))
        return std::nullopt;
    if (toggleRoles.contains(role)) {
        // Checked first, because an undecided toggle is reported as "mixed" whatever its other
        // flags say.
        if (states.testFlag(AccessibleState::indeterminate))
            return u"mixed"_s;
        // Either flag means on, since toggle buttons share the AXCheckBox role with check boxes.
        return states.testFlag(AccessibleState::checked) || states.testFlag(AccessibleState::pressed) ? u"on"_s
                                                                                                      : u"off"_s;
    }
    if (states.testFlag(AccessibleState::selectable))
        return states.testFlag(AccessibleState::selected) ? u"selected"_s : u"not selected"_s;
    return std::nullopt;
}

// A holder of scroll bars alone, as Qt puts them beside a scroll area's content.
Task<bool> holdsOnlyScrollBars(ElementRef holder)
{
    const std::vector<ElementRef> children = co_await holder->children();
    for (const ElementRef& child : children) {
        if (co_await child->roleName() != "scroll bar"_L1)
            co_return false;
    }
    // An element without children holds no scroll bars, so it doesn't count as a holder.
    co_return !children.empty();
}

// Qt shows a scroll area as a plain container of its content and of its scroll bars, each in a holder of its own.
Task<bool> scrollsContent(ElementRef container)
{
    // Both are needed: bars without content, or content without bars, leave the container an
    // ordinary one.
    bool bar = false;
    bool content = false;
    for (const ElementRef& child : co_await container->children()) {
        const QString roleName = co_await child->roleName();
        // The cheap tests come first, so the children of a child are fetched only for a nameless
        // filler.
        if (roleName == "scroll bar"_L1 ||
            (isFiller(roleName) && !present(co_await child->name()) && co_await holdsOnlyScrollBars(child)))
            bar = true;
        else
            content = true;
    }
    co_return bar&& content;
}

// The action that presses an element, in the toolkit's own spelling: GTK says "click" and "activate", Qt "Press",
// "Toggle" and "SetFocus". In a text field "activate" means Enter, which would submit without a confirmation; a
// field that takes text may instead be pressed by taking the focus.
std::optional<QString> pressAction(const std::vector<QString>& actions, bool textRole, bool focuses)
{
    // The order is the order of preference, and the element's own order doesn't matter: from
    // "SetFocus" and "Press" the result is "Press". It is returned as the element spells it, ready
    // for doAction().
    for (const QLatin1StringView wanted :
        {"click"_L1, "press"_L1, "toggle"_L1, "jump"_L1, "activate"_L1, "setfocus"_L1, "grab focus"_L1}) {
        if (wanted == "activate"_L1 && textRole)
            continue;
        // Taking the focus counts as a press only when the caller allows it. readElement()
        // doesn't, so being focusable alone makes nothing pressable; press() allows it for fields
        // that take text.
        if ((wanted == "setfocus"_L1 || wanted == "grab focus"_L1) && !focuses)
            continue;
        const auto found = std::find_if(actions.begin(), actions.end(),
            [&](const QString& action) { return action.compare(wanted, Qt::CaseInsensitive) == 0; });
        if (found != actions.end())
            return *found;
    }
    return std::nullopt;
}

AppCommandApplication applicationOf(const RunningApp& app)
{
    return {app.pid, app.bundleID, app.name.isEmpty() ? u"Foreground app"_s : app.name};
}

// The path lists child positions from the starting element, so ".0.1" gives the id "ax.0.1" and
// the empty path gives "ax.root". An id therefore names a place in the tree: after the tree has
// changed, the same id may stand for another element.
struct Entry
{
    ElementRef element;
    QString path;
    // Can be less than the number of steps in the path, since nameless fillers don't spend a
    // level.
    int depth = 0;

    QString id() const { return path.isEmpty() ? u"ax.root"_s : u"ax"_s + path; }
};

// The walk's queue of elements still to look at, and the elements already looked at.
struct Walk
{
    std::deque<Entry> queue;
    std::vector<ElementRef> visited;
    int examined = 0;

    // The next element not yet seen, within the depth; nothing when the queue ran out.
    std::optional<Entry> next(int maxDepth)
    {
        while (!queue.empty()) {
            Entry entry = std::move(queue.front());
            queue.pop_front();
            // Entries dropped here don't count as examined. The seen() test keeps an element that
            // is reachable in two ways from being listed twice, and a loop in the tree from going
            // round.
            if (entry.depth > maxDepth || !entry.element || seen(*entry.element))
                continue;
            visited.push_back(entry.element);
            ++examined;
            return entry;
        }
        return std::nullopt;
    }

    // As many of the children as the elements left to look at allow.
    void queueChildren(const Entry& parent, const std::vector<ElementRef>& children, int depth, int maxNodes)
    {
        // The lower bound of 0 keeps a negative count from becoming a huge size_t. With maxNodes
        // 10 and 7 examined, two children are queued; what the queue already holds isn't deducted,
        // as walk() stops by the examined count anyway.
        const size_t room = size_t(std::max(0, maxNodes - 1 - examined));
        for (size_t index = 0; index < children.size() && index < room; ++index)
            queue.push_back({children[index], parent.path + u'.' + QString::number(index), depth});
    }

    bool seen(const AccessibleElement& element) const
    {
        // Compares through same() rather than by reference, at a cost that grows with the elements
        // visited; maxNodes bounds it.
        return std::any_of(
            visited.begin(), visited.end(), [&](const ElementRef& other) { return other->same(element); });
    }
};

// What the walk reads of one showing element to tell whether, and as what, it is a control.
struct Reading
{
    // readElement() fills the first three members by position, so their order has to stay as it
    // is.
    AccessibleStates states;
    QString roleName;
    std::optional<QString> name;
    QString role;
    std::optional<QString> label;
    bool secure = false;
    bool textEntry = false;
    bool press = false;
    bool scroll = false;
    bool focused = false;
    bool control = false;
};

Task<Reading> readElement(ElementRef element, AccessibleStates states, QString roleName, std::optional<QString> name)
{
    Reading reading{states, roleName, std::move(name)};
    // Asked only of fillers, because the answer takes several calls to the accessibility service.
    const bool scrollsItself = isFiller(roleName) && co_await scrollsContent(element);
    reading.role = scrollsItself ? u"AXScrollArea"_s : DesktopAccessibilityDriver::axRole(roleName, states);
    // Taken from the toolkit's role name, since axRole() maps a password field to AXTextField like
    // any other entry.
    reading.secure = roleName == "password text"_L1;
    const bool textRole = textEntryRoles.contains(reading.role);
    const std::vector<QString> actions = co_await element->actions();
    // A password field is never marked as taking text, so enterText() refuses it and press()
    // doesn't offer it the focus.
    reading.textEntry = !reading.secure && textRole && !states.testFlag(AccessibleState::readOnly) &&
        states.testFlag(AccessibleState::editable);
    reading.press = pressRoles.contains(reading.role) || pressAction(actions, textRole, false);
    reading.scroll = scrollRoles.contains(reading.role);
    reading.focused = states.testFlag(AccessibleState::focused);
    // The words around a control are asked only of controls and of text without a name of its own.
    const bool staticText = reading.role == "AXStaticText"_L1;
    // Having the focus is enough to be listed, even for an element that can do nothing else;
    // otherwise the snapshot couldn't say where the focus is.
    const bool interactive = reading.scroll || reading.textEntry || reading.press || reading.focused;
    if (interactive || (staticText && !reading.name))
        reading.label = present(co_await element->label());
    // Plain text is listed only if it has words to show, either its name or the label fetched for
    // want of one.
    reading.control = interactive || (staticText && (reading.name || reading.label));
    co_return reading;
}

AppCommandControl controlOf(const Entry& entry, const Reading& reading)
{
    // visible keeps its default of true, because walk() passes over elements that aren't showing,
    // apart from the one it starts at.
    AppCommandControl made;
    made.id = entry.id();
    made.role = reading.role;
    // With the role the same as an ordinary field's, the subrole is what tells a planner that this
    // one is secret.
    if (reading.secure)
        made.subrole = u"AXSecureTextField"_s;
    made.title = reading.name;
    made.label = reading.label;
    // No flags at all means that the states couldn't be read or were empty, and the control then
    // counts as enabled. Only the walk's starting element can arrive like that; the others need
    // the showing flag to get here.
    made.enabled = reading.states.testFlag(AccessibleState::enabled) || !reading.states;
    made.focused = reading.focused;
    made.editable = reading.textEntry;
    made.supportsTextEntry = reading.textEntry;
    made.secure = reading.secure;
    made.supportsPress = reading.press;
    made.supportsScroll = reading.scroll;
    made.depth = entry.depth;
    made.stateDescription = controlState(reading.role, reading.states);
    return made;
}

// Adds the control with its help and, unless it is secret, the fingerprint of its value; a slider's value is its
// state too.
Task<void> addControl(AppCommandAXObservation& observation, Entry entry, Reading reading)
{
    AppCommandControl made = controlOf(entry, reading);
    made.help = present(co_await entry.element->description());
    // The value of a secret field isn't even requested, so neither its text nor a fingerprint of
    // it enters the observation.
    if (!reading.secure) {
        if (const auto value = co_await entry.element->value()) {
            if (made.role == "AXSlider"_L1) {
                // A value that isn't a number leaves the state as controlState() set it. Through
                // the state, a moved slider also changes the state fingerprint, which takes no
                // account of values.
                if (const auto number = parseDecimal(*value))
                    made.stateDescription = DesktopAccessibilityDriver::sliderState(*number);
            }
            observation.valueFingerprints[made.id] = valueFingerprint(*value);
        }
    }
    AppAccessibilitySnapshot& snapshot = observation.snapshot;
    // If several elements claim the focus, the first one met in the walk keeps it.
    if (made.focused && !snapshot.focusedControlID)
        snapshot.focusedControlID = made.id;
    // Has to come before the push below, which moves the control and its id away.
    observation.nativeControls[made.id] = entry.element;
    snapshot.controls.push_back(std::move(made));
}

// The window's page is the first document in it.
Task<void> noteDocument(AppCommandAXObservation& observation, ElementRef element, QString roleName)
{
    // A page without an address doesn't settle the matter; a later document may still supply one.
    // With the address in the state fingerprint, going to another page counts as a change even if
    // the controls look alike.
    if (roleName != "document web"_L1 || observation.documentFingerprint)
        co_return;
    if (const auto url = present(co_await element->documentURL()))
        observation.documentFingerprint = valueFingerprint(*url);
}

} // namespace

// keys may be null. Typing, selecting the address bar and key navigation then throw, while
// presses, scrolling and direct edits of a field still work.
DesktopAccessibilityDriver::DesktopAccessibilityDriver(
    Accessibility& accessibility, RunningApps& apps, KeyTyping* keys, int maxControls, int maxDepth, int maxNodes)
    : accessibility_(accessibility),
      apps_(apps),
      keys_(keys),
      maxControls_(maxControls),
      maxDepth_(maxDepth),
      maxNodes_(maxNodes)
{}

// Gives a role by the toolkit's name and, for two names, by the states: an editable "combo box" is
// a field and any other a pop-up button, and a multi-line "text" is a text area.
QString DesktopAccessibilityDriver::axRole(const QString& roleName, AccessibleStates states)
{
    static const std::map<QString, QString> roles{{u"push button"_s, u"AXButton"_s}, {u"button"_s, u"AXButton"_s},
        {u"check box"_s, u"AXCheckBox"_s}, {u"toggle button"_s, u"AXCheckBox"_s}, {u"switch"_s, u"AXSwitch"_s},
        {u"radio button"_s, u"AXRadioButton"_s}, {u"page tab"_s, u"AXRadioButton"_s}, {u"menu item"_s, u"AXMenuItem"_s},
        {u"check menu item"_s, u"AXMenuItem"_s}, {u"radio menu item"_s, u"AXMenuItem"_s}, {u"link"_s, u"AXLink"_s},
        {u"slider"_s, u"AXSlider"_s}, {u"label"_s, u"AXStaticText"_s}, {u"static"_s, u"AXStaticText"_s},
        {u"entry"_s, u"AXTextField"_s}, {u"text"_s, u"AXTextField"_s}, {u"password text"_s, u"AXTextField"_s},
        {u"document web"_s, u"AXWebArea"_s}, {u"scroll pane"_s, u"AXScrollArea"_s}, {u"list"_s, u"AXList"_s},
        {u"list box"_s, u"AXList"_s}, {u"table"_s, u"AXTable"_s}, {u"tree"_s, u"AXTable"_s},
        {u"tree table"_s, u"AXTable"_s}};
    if (roleName == "combo box"_L1)
        return states.testFlag(AccessibleState::editable) ? u"AXComboBox"_s : u"AXPopUpButton"_s;
    if (roleName == "text"_L1 && states.testFlag(AccessibleState::multiLine))
        return u"AXTextArea"_s;
    const auto found = roles.find(roleName);
    // AXUnknown is in none of the role sets, so such an element becomes a control only through its
    // actions or the focus.
    return found == roles.end() ? u"AXUnknown"_s : found->second;
}

QString DesktopAccessibilityDriver::sliderState(double value)
{
    QString written = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole numbers get a decimal part, so 50 reads "value 50.0" while 0.25 stays as it is.
    // Infinity, NaN and numbers written with an exponent are left alone, as ".0" would garble
    // them.
    if (std::isfinite(value) && !written.contains(u'.') && !written.contains(u'e'))
        written += ".0"_L1;
    return u"value "_s + written;
}

// Matches the whole desktop id, case included. Slack and Code are listed here but not in
// typesKeysOnly(): their tree has to be woken, yet their fields are edited directly first.
bool DesktopAccessibilityDriver::buildsTreeOnDemand(const QString& bundleID)
{
    static const std::set<QString> ids{u"google-chrome.desktop"_s, u"google-chrome-unstable.desktop"_s,
        u"chromium.desktop"_s, u"microsoft-edge.desktop"_s, u"firefox.desktop"_s, u"firefox-esr.desktop"_s,
        u"slack.desktop"_s, u"code.desktop"_s};
    return ids.contains(bundleID);
}

Task<AppCommandAXObservation> DesktopAccessibilityDriver::observe()
{
    const RunningApp front = frontmostForObservation();
    AppCommandAXObservation observation;
    AppAccessibilitySnapshot& snapshot = observation.snapshot;
    snapshot.application = applicationOf(front);
    // Must come before the tree is read, or the first observation of such an app could find next
    // to nothing.
    co_await wakeTree(front.pid, front.bundleID);
    observation.appElement = co_await accessibility_.application(front.pid);
    if (!observation.appElement)
        throw Error::noAXControls(snapshot.application.name);
    // May be null; walk() then starts at the application itself.
    observation.windowElement = co_await observation.appElement->focusedWindow();
    co_await walk(observation);
    if (snapshot.controls.empty())
        throw Error::noAXControls(snapshot.application.name);
    snapshot.observedAt = Clock::current().currentDateTime();
    // Computed last, because it covers the controls, the focus and the document that the walk has
    // just collected.
    observation.stateFingerprint =
        AppCommandAXObservation::stateFingerprintOf(snapshot, observation.documentFingerprint);
    co_return observation;
}

RunningApp DesktopAccessibilityDriver::frontmostForObservation() const
{
    // Asked before the frontmost app, so that a missing permission is what the user hears about
    // first.
    if (!accessibility_.isAvailable())
        throw Error::simple(Error::Case::accessibilityUnavailable);
    const auto front = apps_.frontmost();
    if (!front)
        throw Error::simple(Error::Case::noFrontmostApplication);
    return *front;
}

Task<void> DesktopAccessibilityDriver::wakeTree(qint64 pid, QString bundleID)
{
    if (!buildsTreeOnDemand(bundleID) || wokenPIDs_.contains(pid))
        co_return;
    // Only a successful wake is remembered, so a failed one is tried again at the next
    // observation, and the pause is spent once per process.
    if (co_await accessibility_.wake(pid)) {
        wokenPIDs_.insert(pid);
        co_await sleepFor(std::chrono::milliseconds(2100)); // the app builds its tree meanwhile
    }
}

// Breadth first from the focused window, until the controls or the elements looked at reach their limit.
Task<void> DesktopAccessibilityDriver::walk(AppCommandAXObservation& observation) const
{
    Walk walk{{{observation.windowElement ? observation.windowElement : observation.appElement, {}, 0}}};
    // An element adds at most one control, so testing before each element keeps the list within
    // maxControls exactly.
    while (int(observation.snapshot.controls.size()) < maxControls_ && walk.examined < maxNodes_) {
        const std::optional<Entry> entry = walk.next(maxDepth_);
        if (!entry)
            break;
        const AccessibleStates states = (co_await entry->element->states()).value_or(AccessibleStates{});
        // Only the starting element has depth 0, and it is looked at even if it isn't showing. Any
        // other hidden element is left out with everything below it, as its children are never
        // queued. States that can't be read count as not showing.
        if (!states.testFlag(AccessibleState::showing) && entry->depth > 0)
            continue; // closed menus and hidden pages
        const QString roleName = co_await entry->element->roleName();
        co_await noteDocument(observation, entry->element, roleName);
        const Reading reading =
            co_await readElement(entry->element, states, roleName, present(co_await entry->element->name()));
        if (reading.control)
            co_await addControl(observation, *entry, reading);
        // A filler without a name passes its children on at its own depth.
        const int depth = isFiller(roleName) && !reading.name && entry->depth > 0 ? entry->depth : entry->depth + 1;
        // Children are queued whether or not the parent is a control, so a button inside a list or
        // an unnamed group is still reached.
        walk.queueChildren(*entry, co_await entry->element->children(), depth, maxNodes_);
    }
}

void DesktopAccessibilityDriver::checkFront(const AppCommandAXObservation& observation) const
{
    const auto front = apps_.frontmost();
    const AppCommandApplication& expected = observation.snapshot.application;
    // Compares pid and desktop id but not the name. With no app in front, the error gives the
    // expected app on both sides.
    if (!front || front->pid != expected.pid || front->bundleID != expected.bundleID)
        throw Error::appChanged(expected, front ? applicationOf(*front) : expected);
}

Task<AppCommandAXExecution> DesktopAccessibilityDriver::execute(
    AppCommandStep step, AppCommandAXObservation observation)
{
    // Comes before any action: the ids and elements belong to the app that was observed and mean
    // nothing in another.
    checkFront(observation);
    if (step.as<AppCommandStep::Click>() || step.as<AppCommandStep::Press>())
        co_return co_await press(step, observation);
    if (const auto* entry = step.as<AppCommandStep::EnterText>())
        co_return co_await enterText(*entry, std::move(observation));
    if (const auto* keys = step.as<AppCommandStep::KeyNavigation>())
        co_return co_await keyNavigation(*keys, std::move(observation));
    // Scroll is the one kind left, so the pointer can't be null. A new kind of step needs its own
    // branch above this line.
    co_return co_await scroll(*step.as<AppCommandStep::Scroll>(), observation);
}

Task<AppCommandAXExecution> DesktopAccessibilityDriver::scroll(
    AppCommandStep::Scroll step, const AppCommandAXObservation& observation)
{
    const AppCommandControl* control = observation.snapshot.control(step.controlID);
    const auto element = observation.nativeControls.find(step.controlID);
    if (!control || element == observation.nativeControls.end())
        throw Error::targetNotFound(step.controlID);
    // One to four pages are accepted; anything else is refused before the first page moves.
    if (!control->supportsScroll || step.pages < 1 || step.pages > 4)
        throw Error::unsupportedAction(u"scroll"_s);
    using Direction = AppCommandScrollDirection;
    const Qt::Orientation orientation =
        step.direction == Direction::up || step.direction == Direction::down ? Qt::Vertical : Qt::Horizontal;
    const bool forward = step.direction == Direction::down || step.direction == Direction::right;
    // Pages are scrolled one by one, so if the third fails, the first two stay scrolled although
    // the step throws, in that case with "AXScrollDownByPage (-25200)" for a scroll down.
    for (int page = 0; page < step.pages; ++page) {
        if (!co_await element->second->scrollPage(orientation, forward)) {
            throw Error::unsupportedAction(
                u"AXScroll%1ByPage (-25200)"_s.arg(withCapitalFirst(directionName(step.direction))));
        }
    }
    co_return AppCommandAXExecution{u"Scrolled %1."_s.arg(directionName(step.direction))};
}

Task<AppCommandAXExecution> DesktopAccessibilityDriver::press(
    const AppCommandStep& step, const AppCommandAXObservation& observation)
{
    // Only clicks and presses are sent here, and both carry a control id, so there is one to read.
    const QString id = *step.targetID();
    const AppCommandControl* control = observation.snapshot.control(id);
    const auto element = observation.nativeControls.find(id);
    if (!control || element == observation.nativeControls.end())
        throw Error::targetNotFound(id);
    // A field qualifies without supportsPress, since it can be pressed by taking the focus.
    if (!(control->supportsPress || control->supportsTextEntry) || !control->enabled || !control->visible)
        throw Error::unsupportedAction(u"press "_s + id);
    const std::vector<QString> actions = co_await element->second->actions();
    if (const auto action = pressAction(actions, textEntryRoles.contains(control->role), control->supportsTextEntry)) {
        // If the action is refused, a button fails at once, while a field goes on to the focus
        // attempt below.
        if (co_await element->second->doAction(*action))
            co_return AppCommandAXExecution{u"Pressed %1."_s.arg(displayName(*control))};
        if (!control->supportsTextEntry)
            throw Error::unsupportedAction(u"AXPress/focus (%1)"_s.arg(*action));
    }
    // A field that cannot be pressed is clicked by giving it the focus; one that holds it already is where a
    // click would put it.
    if (control->supportsTextEntry &&
        (observation.snapshot.focusedControlID == id || co_await element->second->grabFocus()))
        co_return AppCommandAXExecution{u"Pressed %1."_s.arg(displayName(*control))};
    throw Error::unsupportedAction(u"focus "_s + id);
}

Task<AppCommandAXExecution> DesktopAccessibilityDriver::enterText(
    AppCommandStep::EnterText step, AppCommandAXObservation observation)
{
    const AppCommandControl* control = observation.snapshot.control(step.controlID);
    const auto element = observation.nativeControls.find(step.controlID);
    if (!control || element == observation.nativeControls.end())
        throw Error::targetNotFound(step.controlID);
    if (!control->editable || !control->supportsTextEntry || control->secure)
        throw Error::simple(Error::Case::secureInput);
    // The text goes to the field's selection, so the field must have had the focus when it was
    // observed; a planner has to click it in an earlier step.
    if (observation.snapshot.focusedControlID != step.controlID)
        throw Error::simple(Error::Case::focusChanged);
    const ElementRef& field = element->second;
    // The value expected afterwards: the selection replaced by the text.
    std::optional<QString> expected;
    const auto value = co_await field->value();
    const auto selection = co_await field->selection();
    // The offsets must lie within the value. If they don't, or if value or selection can't be
    // read, nothing exact is expected and verify() settles for any change of the value.
    if (value && selection && selection->location >= 0 && selection->length >= 0 &&
        selection->location + selection->length <= value->size()) {
        // Works on a copy: "Hello world" with 5 selected from position 6 and the text "Qt" gives
        // the fingerprint of "Hello Qt".
        expected = valueFingerprint(QString(*value).replace(selection->location, selection->length, step.text));
    }
    const QString typed = u"Typed text into %1."_s.arg(displayName(*control));
    // Browsers take text reliably only as keys; their address bar is selected whole first, so the text replaces it.
    if (typesKeysOnly(observation.snapshot.application.bundleID)) {
        if (isBrowserAddressBar(*control)) {
            co_await selectAddressBar(observation, field);
            // With the whole address selected, the old value plays no part, so the text alone is
            // expected.
            expected = valueFingerprint(step.text);
        }
        co_await sendLiteral(step.text, observation, field);
        co_return AppCommandAXExecution{typed, true, expected};
    }
    // There are three ways on: done ends the step, failed throws without typing, and any other
    // outcome falls back to typing the text as keys.
    const EditOutcome outcome = co_await field->replaceSelection(step.text);
    if (outcome == EditOutcome::done)
        co_return AppCommandAXExecution{u"Entered text into %1."_s.arg(displayName(*control)), true, expected};
    if (outcome == EditOutcome::failed)
        throw Error::unsupportedAction(u"selected text entry (-25200)"_s);
    co_await sendLiteral(step.text, observation, field);
    co_return AppCommandAXExecution{typed, true, expected};
}

Task<void> DesktopAccessibilityDriver::ensureForegroundAndFocus(
    const AppCommandAXObservation& observation, const ElementRef& expected) const
{
    // Looks at the app first, which needs no call to the accessibility service, and then at the
    // element that has the focus now rather than in the observation.
    const auto front = apps_.frontmost();
    if (!front || front->pid != observation.snapshot.application.pid)
        throw Error::simple(Error::Case::focusChanged);
    const ElementRef focusedNow = co_await observation.appElement->focusedElement();
    if (!focusedNow || !focusedNow->same(*expected))
        throw Error::simple(Error::Case::focusChanged);
}

Task<void> DesktopAccessibilityDriver::selectAddressBar(
    const AppCommandAXObservation& observation, const ElementRef& field)
{
    if (!keys_)
        throw Error::simple(Error::Case::secureInput);
    co_await ensureForegroundAndFocus(observation, field);
    // The result is kept until the focus has been checked again, so a focus that moved is reported
    // as such even when the keys weren't sent.
    const bool sent = co_await keys_->selectAddressBar();
    co_await ensureForegroundAndFocus(observation, field);
    if (!sent)
        throw Error::simple(Error::Case::secureInput);
}

Task<void> DesktopAccessibilityDriver::sendLiteral(
    QString text, const AppCommandAXObservation& observation, const ElementRef& field)
{
    if (!keys_)
        throw Error::simple(Error::Case::secureInput);
    // In chunks of at most 64 UTF-16 units that never split a surrogate pair, each typed only while the field
    // still has the focus; chunks typed before a change of focus stay typed.
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(start + typedChunk, text.size());
        // If a pair sits at positions 63 and 64, the first chunk ends after 63 units and the next
        // one starts with the whole pair. The loop still advances, since only one unit is given
        // back.
        if (end < text.size() && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
            --end;
        co_await ensureForegroundAndFocus(observation, field);
        if (!co_await keys_->typeText(text.mid(start, end - start)))
            throw Error::unsupportedAction(u"Unicode text entry"_s);
        co_await ensureForegroundAndFocus(observation, field);
        start = end;
    }
}

bool DesktopAccessibilityDriver::typesKeysOnly(const QString& bundleID)
{
    static const std::set<QString> ids{u"google-chrome.desktop"_s, u"google-chrome-unstable.desktop"_s,
        u"chromium.desktop"_s, u"microsoft-edge.desktop"_s, u"firefox.desktop"_s, u"firefox-esr.desktop"_s};
    return ids.contains(bundleID);
}

bool DesktopAccessibilityDriver::isBrowserAddressBar(const AppCommandControl& control)
{
    QStringList words;
    for (const auto& text : {control.title, control.label, control.help}) {
        if (text)
            words.append(trimmed(lowercased(*text)));
    }
    // The texts are joined before the search, so one phrase in the title, label or help is enough,
    // and a title "Address" followed by the label "Bar" matches too. The phrases must be
    // lower-case, like the words.
    const QString joined = words.join(u' ');
    static const std::array phrases{"omnibox"_L1, "address bar"_L1, "address and search"_L1,
        "search or enter address"_L1, "location bar"_L1, "location and search"_L1};
    return std::any_of(
        phrases.begin(), phrases.end(), [&](QLatin1StringView phrase) { return joined.contains(phrase); });
}

Task<AppCommandAXExecution> DesktopAccessibilityDriver::keyNavigation(
    AppCommandStep::KeyNavigation step, AppCommandAXObservation observation)
{
    const auto focusedID = observation.snapshot.focusedControlID;
    // A step without a starting control accepts any focused one; a step that names one must match
    // the observed focus.
    if (!focusedID || (step.fromControlID && step.fromControlID != focusedID))
        throw Error::simple(Error::Case::focusChanged);
    const auto source = observation.nativeControls.find(*focusedID);
    if (source == observation.nativeControls.end())
        throw Error::simple(Error::Case::focusChanged);
    // The keys go to whatever has the focus, so the focus is checked right before they are sent.
    co_await ensureForegroundAndFocus(observation, source->second);
    // Without a key typist the call is skipped, and both cases end in the same error. The result
    // carries no expected value, so verify() judges the step by the focus and the state.
    if (!keys_ || !co_await keys_->sendChord(step.chord))
        throw Error::unsupportedAction(u"keyboard navigation"_s);
    co_return AppCommandAXExecution{u"Used %1 navigation."_s.arg(chordName(step.chord))};
}

Task<bool> DesktopAccessibilityDriver::verify(
    AppCommandStep step, AppCommandAXObservation before, AppCommandAXObservation after, AppCommandAXExecution execution)
{
    // The applications are compared in full, name included, so a step that brings another app to
    // the front doesn't verify.
    if (!execution.performed || before.snapshot.application != after.snapshot.application)
        co_return false;
    if (const auto* entry = step.as<AppCommandStep::EnterText>()) {
        const AppCommandControl* control = after.snapshot.control(entry->controlID);
        const auto now = after.valueFingerprints.find(entry->controlID);
        if (!control || control->secure || !control->editable || now == after.valueFingerprints.end())
            co_return false;
        // The match is exact: a field that reformats or completes what was entered fails here
        // although its value changed.
        if (execution.expectedValueFingerprint)
            co_return now->second == *execution.expectedValueFingerprint;
        // Without an expected value, a change is proof enough, but it takes a value from before to
        // compare with.
        const auto was = before.valueFingerprints.find(entry->controlID);
        co_return was != before.valueFingerprints.end() && was->second != now->second;
    }
    if (const auto* keys = step.as<AppCommandStep::KeyNavigation>()) {
        Q_UNUSED(keys);
        if (!before.snapshot.focusedControlID)
            co_return false;
        if (after.snapshot.focusedControlID && after.snapshot.focusedControlID != before.snapshot.focusedControlID)
            co_return true;
        // The fingerprint contains the focused id, so a focus that disappeared counts as a change,
        // as does a selection moved by the arrow keys if a control shows it in its state.
        co_return after.stateFingerprint != before.stateFingerprint;
    }
    const QString id = *step.targetID();
    const AppCommandControl* was = before.snapshot.control(id);
    if (!was)
        co_return false;
    // A target that is gone counts as success, as when a button closes its own dialog. Gone means
    // that no control is found under the same path any more.
    if (!after.snapshot.control(id))
        co_return true;
    if (step.as<AppCommandStep::Click>() && was->editable) {
        // A click on a field is seen in the focus: it moved there, or it was there already and stayed.
        co_return after.snapshot.focusedControlID == id;
    }
    // For presses, scrolls and clicks on anything but a field, a difference in the listed
    // controls, the focus or the document is enough. A change that shows only in a field's value
    // isn't noticed, since values aren't part of this fingerprint.
    co_return after.stateFingerprint != before.stateFingerprint;
}

} // namespace zindle
