/*
 * Turns a snapshot of another app's controls into text, picks the control a phrase names, and
 * builds the errors of app control. selectControl() scores the controls by their own words and
 * reports a miss or a tie through the error factories further down. stateFingerprintOf() and
 * valueFingerprint() condense what was observed into strings that are compared for equality before
 * and after a step. The name functions look up lists by enumerator value, so each list has to keep
 * the order of its enum. Pointers and references into a snapshot's controls last no longer than
 * that vector stays unchanged.
 */
#include "Commands/AppControl/AppCommandModel.h"

#include "Commands/Files/CommandWords.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <set>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// A text that is set but empty counts as missing, so semanticDescription() writes no bare "title:
// ".
bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

QString normalized(QStringView text)
{
    // The query and the texts it is compared with both pass through here, so letter case and outer
    // spaces don't decide a match.
    return trimmed(foldedLowercase(text));
}

// "AXPopUpButton" -> "Pop Up Button".
QString roleWords(const QString& role)
{
    // Splits only where a lower-case letter meets a capital, so "AXWebArea" gives "Web Area" while
    // a run of capitals stays together.
    static const Pattern camel(u"([a-z])([A-Z])"_s);
    QString bare = role;
    bare.remove("AX"_L1);
    return camel.replaceAll(bare, u"$1 $2"_s);
}

} // namespace

QString AppCommandControl::semanticDescription() const
{
    QStringList parts{role};
    if (present(subrole))
        parts.append(*subrole);
    if (present(title))
        parts.append(u"title: "_s + *title);
    if (present(label))
        parts.append(u"label: "_s + *label);
    if (present(help))
        parts.append(u"help: "_s + *help);
    // The flags come in this fixed order, after the texts: a focused field titled Name gives
    // "AXTextField | title: Name | editable | focused".
    for (const auto& [flag, word] :
        {std::pair{editable, "editable"_L1}, std::pair{focused, "focused"_L1}, std::pair{supportsPress, "pressable"_L1},
            std::pair{supportsScroll, "scrollable"_L1}, std::pair{secure, "secure"_L1}}) {
        if (flag)
            parts.append(word);
    }
    if (present(stateDescription))
        parts.append(u"state: "_s + *stateDescription);
    return parts.join(u" | "_s);
}

QString AppCommandControl::semanticText() const
{
    QStringList parts;
    for (const auto* part : {&title, &label, &help, &subrole}) {
        if (*part)
            parts.append(**part);
    }
    parts.append(role);
    return parts.join(u' ');
}

const AppCommandControl* AppAccessibilitySnapshot::control(const QString& id) const
{
    // Takes the first control with the id. The pointer refers to the snapshot's own item, not to a
    // copy.
    const auto found =
        std::find_if(controls.begin(), controls.end(), [&](const AppCommandControl& item) { return item.id == id; });
    return found == controls.end() ? nullptr : &*found;
}

const AppCommandControl* AppAccessibilitySnapshot::focusedControl() const
{
    // Also null when the focused id belongs to no control in the list.
    return focusedControlID ? control(*focusedControlID) : nullptr;
}

// An exact title or label scores 4, a control whose text holds all the remaining words scores 2,
// and only the best score competes. With buttons "Send" and "Send Later", the query "send" picks
// the first, 4 against 2. "send button" equals neither title, leaves the word "send", gives both 2
// and throws ambiguousTarget.
const AppCommandControl& AppAccessibilitySnapshot::selectControl(const QString& query) const
{
    static const std::set<QString> stopWords{
        u"the"_s, u"a"_s, u"an"_s, u"field"_s, u"button"_s, u"text"_s, u"control"_s, u"element"_s};
    const QString wanted = normalized(query);
    QStringList tokens = letterDigitWords(wanted);
    tokens.removeIf([](const QString& token) { return stopWords.contains(token); });
    // A phrase of stop words alone, such as "the button", ends here, before any control is looked
    // at.
    if (tokens.isEmpty())
        throw AppCommandAutomationError::noSemanticMatch(query);
    std::vector<std::pair<int, const AppCommandControl*>> scored;
    for (const AppCommandControl& candidate : controls) {
        // Whether a control is enabled isn't tested here, so a disabled one can be selected; the
        // driver refuses it when it is to be pressed.
        if (!candidate.visible || candidate.secure ||
            !(candidate.supportsPress || candidate.supportsTextEntry || candidate.supportsScroll))
            continue;
        // The phrase holds at least one word by now, so a missing title or label, read as empty
        // text, can't equal it.
        if (wanted == normalized(candidate.title.value_or(QString())) ||
            wanted == normalized(candidate.label.value_or(QString()))) {
            scored.push_back({4, &candidate});
            continue;
        }
        const QString haystack = normalized(candidate.semanticText()) + u' ' + roleWords(candidate.role);
        // Words are looked for as substrings and in any order, so "end" is found in "send" as
        // well.
        if (std::all_of(tokens.begin(), tokens.end(), [&](const QString& token) { return haystack.contains(token); }))
            scored.push_back({2, &candidate});
    }
    if (scored.empty())
        throw AppCommandAutomationError::noSemanticMatch(query);
    // The id breaks ties so that the ids listed in the error come in a stable order. They compare
    // as text: "ax.0.10" sorts before "ax.0.2".
    std::sort(scored.begin(), scored.end(), [](const auto& left, const auto& right) {
        if (left.first != right.first)
            return left.first > right.first;
        return left.second->id < right.second->id;
    });
    QStringList best;
    for (const auto& [score, candidate] : scored) {
        if (score == scored.front().first)
            best.append(candidate->id);
    }
    if (best.size() > 1)
        throw AppCommandAutomationError::ambiguousTarget(best);
    return *scored.front().second;
}

// The result is plain text, not a hash: pid, focused id and document fingerprint, then one line
// per control, such as "ax.0.1|AXButton|Send||1|1|0|0|1|0|0|". Help, subrole, depth, the secure
// flag and the value fingerprints are left out, so a change in those alone goes unseen by a
// comparison.
QString AppCommandAXObservation::stateFingerprintOf(
    const AppAccessibilitySnapshot& snapshot, const std::optional<QString>& documentFingerprint)
{
    QStringList lines;
    const auto bit = [](bool flag) { return flag ? u"1"_s : u"0"_s; };
    for (const AppCommandControl& control : snapshot.controls) {
        lines.append(QStringList{control.id, control.role, control.title.value_or(QString()),
            control.label.value_or(QString()), bit(control.enabled), bit(control.visible), bit(control.focused),
            bit(control.editable), bit(control.supportsPress), bit(control.supportsTextEntry),
            bit(control.supportsScroll), control.stateDescription.value_or(QString())}
                .join(u'|'));
    }
    return QString::number(snapshot.application.pid) + u':' + snapshot.focusedControlID.value_or(QString()) + u':' +
        documentFingerprint.value_or(QString()) + u':' + lines.join(u'\n');
}

QString valueFingerprint(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    quint64 hash = 0x14650FB0739D0383ull;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise be
        // sign-extended and flip the upper bits too. The multiplication wraps at 64 bits, which is
        // defined for unsigned numbers.
        hash ^= quint8(byte);
        hash *= 0x100000001B3ull;
    }
    return QString::number(bytes.size()) + u':' + QString::number(hash, 16);
}

QString directionName(AppCommandScrollDirection direction)
{
    static const QStringList names{u"up"_s, u"down"_s, u"left"_s, u"right"_s};
    return names.at(int(direction));
}

QString chordName(AppCommandKeyChord chord)
{
    // These names reach the user in the step's summary, as in "Used shiftTab navigation."
    static const QStringList names{u"tab"_s, u"shiftTab"_s, u"arrowUp"_s, u"arrowDown"_s, u"arrowLeft"_s,
        u"arrowRight"_s, u"pageUp"_s, u"pageDown"_s, u"home"_s, u"end"_s, u"enter"_s, u"space"_s, u"escape"_s};
    return names.at(int(chord));
}

QString consequenceName(AppCommandConsequence consequence)
{
    // The names double as verbs in the sentence of confirmationRequired(), hence "delete" for
    // deletion.
    static const QStringList names{u"send"_s, u"delete"_s, u"purchase"_s};
    return names.at(int(consequence));
}

std::optional<QString> AppCommandStep::targetID() const
{
    return std::visit(
        [](const auto& step) -> std::optional<QString> {
            // Picks up every step type with a member called controlID, including one added later.
            // KeyNavigation has fromControlID instead and so gives nothing.
            if constexpr (requires { step.controlID; })
                return step.controlID;
            else
                return std::nullopt;
        },
        value);
}

AppCommandAutomationError AppCommandAutomationError::noAXControls(const QString& appName)
{
    return {Case::noAXControls, appName, appName + u" did not expose usable Accessibility controls."_s};
}

AppCommandAutomationError AppCommandAutomationError::appChanged(
    AppCommandApplication expected, AppCommandApplication actual)
{
    // The payload holds the two pids, expected first, as in "120 340"; the sentence names neither
    // app.
    return {Case::appChanged, u"%1 %2"_s.arg(expected.pid).arg(actual.pid),
        u"The foreground app changed while the command was being planned."_s};
}

AppCommandAutomationError AppCommandAutomationError::targetNotFound(const QString& controlID)
{
    return {Case::targetNotFound, controlID, u"The selected control is no longer available (%1)."_s.arg(controlID)};
}

AppCommandAutomationError AppCommandAutomationError::ambiguousTarget(const QStringList& controlIDs)
{
    const QString joined = controlIDs.join(u", "_s);
    return {Case::ambiguousTarget, joined, u"More than one control matched: %1."_s.arg(joined)};
}

AppCommandAutomationError AppCommandAutomationError::noSemanticMatch(const QString& phrase)
{
    return {Case::noSemanticMatch, phrase, u"No accessible control matched ‘%1’."_s.arg(phrase)};
}

AppCommandAutomationError AppCommandAutomationError::unsupportedAction(const QString& action)
{
    return {Case::unsupportedAction, action, u"This app does not support the requested action: %1."_s.arg(action)};
}

AppCommandAutomationError AppCommandAutomationError::confirmationRequired(AppCommandConsequence consequence)
{
    return {Case::confirmationRequired, consequenceName(consequence),
        u"User confirmation is required before attempting to %1."_s.arg(consequenceName(consequence))};
}

AppCommandAutomationError AppCommandAutomationError::confirmationDenied(AppCommandConsequence consequence)
{
    return {Case::confirmationDenied, consequenceName(consequence),
        u"The requested %1 action was not confirmed."_s.arg(consequenceName(consequence))};
}

AppCommandAutomationError AppCommandAutomationError::verificationFailed(const QString& summary)
{
    return {Case::verificationFailed, summary, u"The app did not confirm the requested change: "_s + summary};
}

AppCommandAutomationError AppCommandAutomationError::plannerFailed(const QString& description)
{
    return {Case::plannerFailed, description, u"The command planner failed: "_s + description};
}

AppCommandAutomationError AppCommandAutomationError::maxStepsExceeded(int limit)
{
    return {Case::maxStepsExceeded, QString::number(limit),
        u"The app-control task exceeded its %1-step limit."_s.arg(limit)};
}

AppCommandAutomationError AppCommandAutomationError::simple(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidGoal:
        return {errorCase, {}, u"The app-control goal is empty or too long."_s};
    case Case::accessibilityUnavailable:
        return {errorCase, {}, u"Accessibility permission is required to control another app."_s};
    case Case::noFrontmostApplication:
        return {errorCase, {}, u"There is no foreground app to control."_s};
    case Case::staleObservation:
        return {errorCase, {}, u"The selected control changed while the command was being planned."_s};
    case Case::focusChanged:
        return {errorCase, {}, u"Keyboard focus changed before the command could run."_s};
    case Case::secureInput:
        return {errorCase, {}, u"Secure input cannot be inspected or edited by app control."_s};
    case Case::cancelled:
        return {errorCase, {}, u"The app-control task was cancelled."_s};
    // A case that carries a payload ends here with a general sentence and no payload, so such
    // errors should come from their own factory.
    default:
        return {errorCase, {}, u"The app-control task failed."_s};
    }
}

} // namespace zindle
