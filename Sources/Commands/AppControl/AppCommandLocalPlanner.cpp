/*
 * Turns a goal into the next step by matching it against a fixed series of phrase shapes and
 * looking up the target in the current snapshot. plan() is called once per turn and keeps no
 * progress of its own: what has been done is read from the snapshot, the previous step and the
 * step index, bundled in Turn. The plan functions rebuild the step they would issue and compare it
 * with the previous one, so that a step already made leads on to the next or to complete. No
 * result means that the goal does not fit, that its target is missing or ambiguous, or that the
 * step did not have the expected effect. The only state that outlives a call is the compiled
 * patterns and the constant tables.
 */
#include "Commands/AppControl/AppCommandLocalPlanner.h"

#include "Commands/Files/CommandWords.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

namespace zindle::AppCommandLocalPlanner {
namespace {

using Step = AppCommandStep;
using Chord = AppCommandKeyChord;

struct ToggleRequest
{
    // The name as spoken, with its case; toggleTarget normalizes it before comparing.
    QString query;
    // Either "on" or "off", in the lowercase that planToggle compares with the control's state.
    QString state;
};

struct ScrollParts
{
    // Absent when the goal names no place to scroll, as in "scroll down"; scrollTarget then
    // chooses by what is scrollable.
    std::optional<QString> query;
    AppCommandScrollDirection direction;
};

// Compiled once per expression; an expression that does not compile never matches.
const Pattern* compiled(const QString& expression)
{
    // Keyed by the expression text and never emptied, so callers should pass fixed patterns, not
    // ones built from a goal. Map nodes do not move, which keeps the returned pointer valid after
    // the lock is released and other patterns are added.
    static std::map<QString, std::optional<Pattern>> cache;
    static std::mutex lock;
    const std::lock_guard guard(lock);
    auto found = cache.find(expression);
    if (found == cache.end()) {
        // Stays empty when compiling fails and is stored that way, so a bad expression is not
        // compiled again at each call.
        std::optional<Pattern> pattern;
        try {
            pattern.emplace(expression);
        } catch (const Failure&) {}
        found = cache.emplace(expression, std::move(pattern)).first;
    }
    return found->second ? &*found->second : nullptr;
}

bool isQuoted(const QString& text)
{
    // The size check keeps a lone quote mark from counting as both the opening and the closing
    // one. Both ends must be the same mark.
    return text.size() > 1 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front();
}

QString literal(const QString& text)
{
    const QString clean = trimmed(text);
    return isQuoted(clean) ? clean.mid(1, clean.size() - 2) : clean;
}

QString normalizedName(const QString& text)
{
    return trimmed(foldedLowercase(text));
}

std::optional<ToggleRequest> toggleRequest(const QString& goal)
{
    // Runs of spaces, tabs and line breaks become one space, so that the comparisons with " and "
    // and with the fixed phrases below hold however the goal was spaced.
    static const Pattern whiteSpace(u"\\s+"_s);
    const QString collapsed = whiteSpace.replaceAll(trimmed(goal), u" "_s);
    const QString lower = lowercased(collapsed);
    // The captures below run to the end of the goal, so "turn on bold and save" would otherwise
    // look for a switch named "bold and save".
    if (lower.contains(" and "_L1) || lower.contains(" then "_L1))
        return std::nullopt;
    if (lower == "make these words bold"_L1 || lower == "make this bold"_L1)
        return ToggleRequest{u"Bold"_s, u"on"_s};
    static const std::vector<std::pair<QString, QString>> rows{{u"(?is)^turn\\s+on\\s+(.+?)$"_s, u"on"_s},
        {u"(?is)^enable\\s+(.+?)$"_s, u"on"_s}, {u"(?is)^turn\\s+off\\s+(.+?)$"_s, u"off"_s},
        {u"(?is)^disable\\s+(.+?)$"_s, u"off"_s}};
    for (const auto& [pattern, state] : rows) {
        const auto groups = captures(pattern, collapsed);
        if (groups && !groups->isEmpty() && !trimmed(groups->front()).isEmpty())
            return ToggleRequest{groups->front(), state};
    }
    return std::nullopt;
}

const AppCommandControl* toggleTarget(const AppAccessibilitySnapshot& snapshot, const QString& query)
{
    const QString wanted = normalizedName(query);
    // An empty name would equal the empty title of an unnamed control.
    if (wanted.isEmpty())
        return nullptr;
    const AppCommandControl* found = nullptr;
    for (const AppCommandControl& control : snapshot.controls) {
        if (control.role != "AXCheckBox"_L1 && control.role != "AXRadioButton"_L1 && control.role != "AXSwitch"_L1)
            continue;
        if (!control.enabled || !control.visible || !control.supportsPress)
            continue;
        // The whole name must agree, in the title or the label: "bold" finds "Bold" but not "Bold
        // text".
        const bool named = (control.title && normalizedName(*control.title) == wanted) ||
            (control.label && normalizedName(*control.label) == wanted);
        const QString state = lowercased(control.stateDescription.value_or(QString()));
        // A switch whose state is neither on nor off is passed over, because planToggle could not
        // tell whether it needs a press. It does not count as a second match either.
        if (!named || (state != "on"_L1 && state != "off"_L1))
            continue;
        // Two switches of the same name leave the target uncertain, so neither is chosen.
        if (found)
            return nullptr;
        found = &control;
    }
    return found;
}

std::optional<Chord> chord(const QString& lowerGoal)
{
    // The word list of the goal must equal a row completely, so "page up" is not taken for "up",
    // and a longer sentence that merely contains a key name matches no row. No list occurs twice,
    // so the order of the rows does not matter.
    static const std::vector<std::pair<QStringList, Chord>> table{
        {{u"tab"_s}, Chord::tab},
        {{u"shift"_s, u"tab"_s}, Chord::shiftTab},
        {{u"previous"_s, u"field"_s}, Chord::shiftTab},
        {{u"up"_s}, Chord::arrowUp},
        {{u"arrow"_s, u"up"_s}, Chord::arrowUp},
        {{u"down"_s}, Chord::arrowDown},
        {{u"arrow"_s, u"down"_s}, Chord::arrowDown},
        {{u"left"_s}, Chord::arrowLeft},
        {{u"arrow"_s, u"left"_s}, Chord::arrowLeft},
        {{u"right"_s}, Chord::arrowRight},
        {{u"arrow"_s, u"right"_s}, Chord::arrowRight},
        {{u"page"_s, u"up"_s}, Chord::pageUp},
        {{u"page"_s, u"down"_s}, Chord::pageDown},
        {{u"home"_s}, Chord::home},
        {{u"end"_s}, Chord::end},
        {{u"enter"_s}, Chord::enter},
        {{u"return"_s}, Chord::enter},
        {{u"space"_s}, Chord::space},
        {{u"escape"_s}, Chord::escape},
        {{u"esc"_s}, Chord::escape},
    };
    const QStringList words = letterDigitWords(lowerGoal);
    for (const auto& [list, chord] : table) {
        if (words == list)
            return chord;
    }
    return std::nullopt;
}

std::optional<ScrollParts> scrollRequest(const QString& lowerGoal)
{
    // The place is optional, and captures() leaves out a group that took no part: "scroll down"
    // yields one group, "scroll down in results" yields two. The size check below relies on that.
    const auto groups =
        captures(u"(?is)^\\s*scroll\\s+(up|down|left|right)(?:\\s+(?:in|on)\\s+(.+?))?\\s*$"_s, lowerGoal);
    if (!groups || groups->isEmpty())
        return std::nullopt;
    // The position in this list is cast to AppCommandScrollDirection, so the list must keep the
    // order of the enumerators: "left" becomes the value 2.
    static const QStringList directions{u"up"_s, u"down"_s, u"left"_s, u"right"_s};
    const qsizetype direction = directions.indexOf(lowercased(groups->at(0)));
    if (direction < 0)
        return std::nullopt;
    std::optional<QString> query;
    if (groups->size() > 1)
        query = trimmed(groups->at(1));
    return ScrollParts{query, AppCommandScrollDirection(direction)};
}

const AppCommandControl* scrollTarget(const AppAccessibilitySnapshot& snapshot, const std::optional<QString>& query)
{
    if (query && !query->isEmpty()) {
        try {
            return &snapshot.selectControl(*query);
        } catch (const AppCommandAutomationError&) {
            // A named place that cannot be resolved ends the search here; scrolling some other
            // area instead would not be what the goal asked for.
            return nullptr;
        }
    }
    // Holds the last candidate seen, so it means something only when the count ends at 1. With two
    // scrollable areas the focused control decides, provided it can scroll.
    const AppCommandControl* only = nullptr;
    int scrollables = 0;
    for (const AppCommandControl& control : snapshot.controls) {
        if (control.supportsScroll && control.visible && !control.secure) {
            only = &control;
            ++scrollables;
        }
    }
    if (scrollables == 1)
        return only;
    const AppCommandControl* focused = snapshot.focusedControl();
    return focused && focused->supportsScroll ? focused : nullptr;
}

const AppCommandControl* searchTarget(const AppAccessibilitySnapshot& snapshot)
{
    const AppCommandControl* found = nullptr;
    for (const AppCommandControl& control : snapshot.controls) {
        if (!control.editable || !control.visible || control.secure)
            continue;
        // The words are looked for as substrings of the control's text, not as whole words.
        const QString words = lowercased(control.semanticText());
        if (!words.contains("search"_L1) && !words.contains("find"_L1) && !words.contains("query"_L1))
            continue;
        // With two candidate fields the planner gives up instead of typing into the wrong one.
        if (found)
            return nullptr;
        found = &control;
    }
    return found;
}

std::optional<QString> clickQuery(const QString& goal)
{
    const auto groups = captures(u"(?is)^\\s*(?:click|press|tap|focus|select)\\s+(.+?)\\s*$"_s, goal);
    if (!groups || groups->isEmpty())
        return std::nullopt;
    return trimmed(groups->front());
}

// Turns a failed lookup into null and refuses a secure control, so the click and type plans built
// on it need only one check.
const AppCommandControl* selected(const AppAccessibilitySnapshot& snapshot, const QString& query)
{
    try {
        const AppCommandControl& control = snapshot.selectControl(query);
        return control.secure ? nullptr : &control;
    } catch (const AppCommandAutomationError&) {
        return nullptr;
    }
}

std::optional<AppCommandPlan> typeIntoFocused(
    const AppAccessibilitySnapshot& snapshot, const AppCommandControl& target, const QString& text)
{
    // Typing needs the target itself to hold the focus, since a click may have left the focus
    // elsewhere or put it on another control.
    const AppCommandControl* focused = snapshot.focusedControl();
    if (focused && focused->id == target.id && focused->editable)
        return AppCommandPlan::next({Step::EnterText{target.id, text}});
    return std::nullopt;
}

// What the planner knows of the task so far: the app as it stands, the step before and how many came before it.
struct Turn
{
    // Borrowed from the planner's input, so a Turn must not outlive the call that made it.
    const AppAccessibilitySnapshot& snapshot;
    std::optional<Step> previous;
    int stepIndex = 0;

    bool previousWas(const Step& step) const { return previous == step; }
    // Compares the key alone and not the control it was sent to. After Tab the focus is on another
    // control, so a step rebuilt from the new focus would differ from the previous one.
    bool previousKeyWas(Chord chord) const
    {
        const auto* keys = previous ? previous->as<Step::KeyNavigation>() : nullptr;
        return keys && keys->chord == chord;
    }
};

// The step once, then complete when it was the previous step.
std::optional<AppCommandPlan> once(const Step& step, const Turn& turn)
{
    // Tested before the index, which has already moved on: "scroll down" gives the scroll at index
    // 0 and complete at index 1. A different previous step at index 1 gives nothing.
    if (turn.previousWas(step))
        return AppCommandPlan::complete();
    if (turn.stepIndex == 0)
        return AppCommandPlan::next(step);
    return std::nullopt;
}

// A switch already in the wanted state is done; else one press, and no second if that did not turn it.
std::optional<AppCommandPlan> planToggle(const Turn& turn, const ToggleRequest& toggle)
{
    const AppCommandControl* target = toggleTarget(turn.snapshot, toggle.query);
    if (!target)
        return std::nullopt;
    // Success is read from the state, not from the press having been made. For "turn on bold" with
    // the switch off, index 0 gives the press; at index 1 a state of "on" gives complete, and one
    // still "off" gives nothing.
    if (lowercased(target->stateDescription.value_or(QString())) == toggle.state)
        return AppCommandPlan::complete();
    if (turn.previousWas({Step::Press{target->id}}) || turn.stepIndex != 0)
        return std::nullopt;
    return AppCommandPlan::next({Step::Press{target->id}});
}

std::optional<AppCommandPlan> planKey(const Turn& turn, Chord wanted)
{
    // A key that moved the focus is done, wherever the focus went.
    if (turn.previousKeyWas(wanted))
        return AppCommandPlan::complete();
    // The step carries the id of the control that receives the key, so without a focused control
    // there is no step to build.
    const AppCommandControl* focused = turn.snapshot.focusedControl();
    if (!focused || focused->secure || turn.stepIndex != 0)
        return std::nullopt;
    return AppCommandPlan::next({Step::KeyNavigation{focused->id, wanted}});
}

std::optional<AppCommandPlan> planScroll(const Turn& turn, const ScrollParts& scroll)
{
    const AppCommandControl* target = scrollTarget(turn.snapshot, scroll.query);
    if (!target)
        return std::nullopt;
    return once({Step::Scroll{target->id, scroll.direction, 1}}, turn);
}

// Always the click first, then the text into the clicked field once it has the focus.
std::optional<AppCommandPlan> planClickAndType(const Turn& turn, const ClickTypeParts& parts)
{
    // Looked up anew on each turn, since the snapshot is new. For "click Name and type Ann" the
    // turns are the click at index 0, the text at index 1 if Name is focused and editable, and
    // complete at index 2.
    const AppCommandControl* target = selected(turn.snapshot, parts.query);
    if (!target)
        return std::nullopt;
    if (turn.stepIndex == 0)
        return AppCommandPlan::next({Step::Click{target->id}});
    if (turn.previousWas({Step::EnterText{target->id, parts.text}}))
        return AppCommandPlan::complete();
    if (turn.stepIndex == 1)
        return typeIntoFocused(turn.snapshot, *target, parts.text);
    return std::nullopt;
}

// The named field is clicked first only when it does not have the focus yet.
std::optional<AppCommandPlan> planTypeInto(const Turn& turn, const ClickTypeParts& parts)
{
    const AppCommandControl* target = selected(turn.snapshot, parts.query);
    if (!target)
        return std::nullopt;
    if (turn.stepIndex == 0 && turn.snapshot.focusedControlID != target->id)
        return AppCommandPlan::next({Step::Click{target->id}});
    // Must come before the typing below: the field usually still has the focus after the text went
    // in, and the same text would be entered again. The index is not fixed here, because typing
    // happens at index 0 when the field was already focused and at index 1 after a click.
    if (turn.previousWas({Step::EnterText{target->id, parts.text}}))
        return AppCommandPlan::complete();
    return typeIntoFocused(turn.snapshot, *target, parts.text);
}

const AppCommandControl* editableFocus(const AppAccessibilitySnapshot& snapshot)
{
    const AppCommandControl* focused = snapshot.focusedControl();
    return focused && focused->editable && !focused->secure ? focused : nullptr;
}

std::optional<QString> searchLiteral(const QString& goal)
{
    const auto search = captures(u"(?is)^\\s*search\\s+for\\s+(.+?)\\s*$"_s, goal);
    return search && !search->isEmpty() ? safeLiteral(search->front()) : std::nullopt;
}

// Click the one search field, type the words into it and press Enter; the Enter ends the search.
std::optional<AppCommandPlan> planSearch(const Turn& turn, const QString& text)
{
    // Tested before the field is looked up, because the results may have replaced the page that
    // held it.
    if (turn.previousKeyWas(Chord::enter))
        return AppCommandPlan::complete();
    const AppCommandControl* target = searchTarget(turn.snapshot);
    if (!target || target->secure)
        return std::nullopt;
    // Must come before the focus check, which would otherwise type the words a second time.
    // Starting from an unfocused field, the turns are click, text, Enter, complete.
    if (turn.previousWas({Step::EnterText{target->id, text}}))
        return AppCommandPlan::next({Step::KeyNavigation{target->id, Chord::enter}});
    if (turn.snapshot.focusedControlID == target->id)
        return target->editable ? std::optional(AppCommandPlan::next({Step::EnterText{target->id, text}}))
                                : std::nullopt;
    if (turn.stepIndex == 0)
        return AppCommandPlan::next({Step::Click{target->id}});
    return std::nullopt;
}

// A control that went away when it was clicked, as a closed dialog's button does, was clicked.
bool previousClickRemovedItsTarget(const Turn& turn)
{
    if (!turn.previous || !(turn.previous->as<Step::Click>() || turn.previous->as<Step::Press>()))
        return false;
    const auto clicked = turn.previous->targetID();
    return clicked && !turn.snapshot.control(*clicked);
}

std::optional<AppCommandPlan> planClick(const Turn& turn, const QString& query)
{
    // Must come before the lookup: with the clicked control gone, the query would find nothing, or
    // another control of that name, and the finished goal would not be recognised.
    if (previousClickRemovedItsTarget(turn))
        return AppCommandPlan::complete();
    const AppCommandControl* target = selected(turn.snapshot, query);
    if (!target)
        return std::nullopt;
    // Either kind of activation counts as done, although this function itself issues only a click.
    if (turn.previousWas({Step::Click{target->id}}) || turn.previousWas({Step::Press{target->id}}))
        return AppCommandPlan::complete();
    if (turn.stepIndex == 0)
        return AppCommandPlan::next({Step::Click{target->id}});
    return std::nullopt;
}

} // namespace

// Group 0, the whole match, is left out. Groups that took no part are dropped, not kept as empty
// entries, so later ones move up and a caller with an optional group must go by the size. A
// pattern that fails to compile looks the same as no match.
std::optional<QStringList> captures(const QString& pattern, const QString& text)
{
    const Pattern* expression = compiled(pattern);
    if (!expression)
        return std::nullopt;
    const auto match = expression->firstMatch(text);
    if (!match)
        return std::nullopt;
    QStringList groups;
    for (size_t group = 1; group < match->groups.size(); ++group) {
        if (match->matched(group))
            groups.append(match->captured(group));
    }
    return groups;
}

std::optional<QString> safeLiteral(const QString& phrase)
{
    const QString clean = trimmed(phrase);
    if (clean.isEmpty())
        return std::nullopt;
    // Checked before the chained actions, so that quotes let such words through: "hello and send"
    // in quotes is typed in full, without the quote marks.
    if (isQuoted(clean))
        return literal(clean);
    // Only a connecting word followed by a whole listed verb counts, so "salt and pepper" remains
    // text while "hello and send" has no literal.
    static const Pattern chained(u"(?i)\\b(?:and|then)\\s+(?:click|press|tap|focus|select|type|enter|write|scroll|"
                                 u"delete|remove|send|submit|purchase|buy|open|close|go|navigate)\\b"_s);
    if (chained.isFoundIn(clean))
        return std::nullopt;
    return clean;
}

namespace {

// Tells fieldAndText which of the two groups is the text: "type Ann into Name" has it first,
// "click Name and type Ann" has it last.
enum class TextComes { first, last };

// The field and the text of a goal that the pattern splits into both, in the order that `text` says.
std::optional<ClickTypeParts> fieldAndText(const QString& pattern, const QString& goal, TextComes text)
{
    const bool textFirst = text == TextComes::first;
    const auto groups = captures(pattern, goal);
    // The positions below are fixed, so both groups must be present.
    if (!groups || groups->size() != 2)
        return std::nullopt;
    const auto typed = safeLiteral(groups->at(textFirst ? 0 : 1));
    if (!typed)
        return std::nullopt;
    return ClickTypeParts{trimmed(groups->at(textFirst ? 1 : 0)), *typed};
}

} // namespace

std::optional<ClickTypeParts> clickAndTypeParts(const QString& goal)
{
    // The field part is matched as short as possible, so the goal splits at the first "and type":
    // "click Name and type salt and pepper" gives the field "Name" and the text "salt and pepper".
    return fieldAndText(
        u"(?is)^\\s*(?:click|press|tap|focus)\\s+(.+?)\\s+(?:and|then)\\s+(?:type|enter|write)\\s+(.+?)\\s*$"_s, goal,
        TextComes::last);
}

std::optional<ClickTypeParts> typeParts(const QString& goal)
{
    return fieldAndText(
        u"(?is)^\\s*(?:type|enter|write)\\s+(.+?)\\s+(?:in|into)\\s+(.+?)\\s*$"_s, goal, TextComes::first);
}

std::optional<QString> focusedTypeLiteral(const QString& goal)
{
    const auto groups = captures(u"(?is)^\\s*(?:type|enter|write)\\s+(.+?)\\s*$"_s, goal);
    if (!groups || groups->isEmpty())
        return std::nullopt;
    // A phrase with "in" or "into" may name a field, and its text must not land in whichever field
    // happens to have the focus.
    const QString lower = lowercased(groups->front());
    if (lower.contains(" in "_L1) || lower.contains(" into "_L1))
        return std::nullopt;
    return safeLiteral(groups->front());
}

// The goal shapes in the order they are told apart: a goal that has a shape's form gets that shape's plan or none.
std::optional<AppCommandPlan> plan(const AppCommandPlannerInput& input)
{
    const QString goal = trimmed(input.goal);
    if (goal.isEmpty())
        return std::nullopt;
    // Used for the key and scroll shapes only. The others receive the goal with its case, because
    // the captured text is typed as it was given.
    const QString lower = lowercased(goal);
    const Turn turn{
        input.snapshot, input.previousStep ? std::optional(input.previousStep->step) : std::nullopt, input.stepIndex};
    if (const auto toggle = toggleRequest(goal))
        return planToggle(turn, *toggle);
    if (const auto wanted = chord(lower))
        return planKey(turn, *wanted);
    if (const auto scroll = scrollRequest(lower))
        return planScroll(turn, *scroll);
    // Must come before the plain click at the end, whose pattern also fits "click Name and type
    // Ann" and would look for a control named "Name and type Ann".
    if (const auto parts = clickAndTypeParts(goal))
        return planClickAndType(turn, *parts);
    if (const auto parts = typeParts(goal))
        return planTypeInto(turn, *parts);
    // Typing with no field named goes to the focused field; with no field to take it, the goal may still be a
    // search or a click.
    if (const auto text = focusedTypeLiteral(goal)) {
        if (const AppCommandControl* focused = editableFocus(input.snapshot))
            return once({Step::EnterText{focused->id, *text}}, turn);
    }
    if (const auto text = searchLiteral(goal))
        return planSearch(turn, *text);
    if (const auto query = clickQuery(goal))
        return planClick(turn, *query);
    return std::nullopt;
}

} // namespace zindle::AppCommandLocalPlanner
