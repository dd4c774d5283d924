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
    QString query;
    QString state;
};

struct ScrollParts
{
    std::optional<QString> query;
    AppCommandScrollDirection direction;
};

// Compiled once per expression; an expression that does not compile never matches.
const Pattern* compiled(const QString& expression)
{
    static std::map<QString, std::optional<Pattern>> cache;
    static std::mutex lock;
    const std::lock_guard guard(lock);
    auto found = cache.find(expression);
    if (found == cache.end()) {
        std::optional<Pattern> pattern;
        try {
            pattern.emplace(expression);
        } catch (const Failure&) {}
        found = cache.emplace(expression, std::move(pattern)).first;
    }
    return found->second ? &*found->second : nullptr;
}

QString literal(const QString& text)
{
    const QString clean = trimmed(text);
    if (clean.size() > 1 && (clean.front() == u'"' || clean.front() == u'\'') && clean.back() == clean.front())
        return clean.mid(1, clean.size() - 2);
    return clean;
}

bool isQuoted(const QString& text)
{
    return text.size() > 1 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front();
}

QString normalizedName(const QString& text)
{
    return trimmed(foldedLowercase(text));
}

std::optional<ToggleRequest> toggleRequest(const QString& goal)
{
    static const Pattern whiteSpace(u"\\s+"_s);
    const QString collapsed = whiteSpace.replaceAll(trimmed(goal), u" "_s);
    const QString lower = lowercased(collapsed);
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
    if (wanted.isEmpty())
        return nullptr;
    const AppCommandControl* found = nullptr;
    for (const AppCommandControl& control : snapshot.controls) {
        if (control.role != "AXCheckBox"_L1 && control.role != "AXRadioButton"_L1 && control.role != "AXSwitch"_L1)
            continue;
        if (!control.enabled || !control.visible || !control.supportsPress)
            continue;
        const bool named = (control.title && normalizedName(*control.title) == wanted) ||
            (control.label && normalizedName(*control.label) == wanted);
        const QString state = lowercased(control.stateDescription.value_or(QString()));
        if (!named || (state != "on"_L1 && state != "off"_L1))
            continue;
        if (found)
            return nullptr;
        found = &control;
    }
    return found;
}

std::optional<Chord> chord(const QString& lowerGoal)
{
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
    const auto groups =
        captures(u"(?is)^\\s*scroll\\s+(up|down|left|right)(?:\\s+(?:in|on)\\s+(.+?))?\\s*$"_s, lowerGoal);
    if (!groups || groups->isEmpty())
        return std::nullopt;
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
            return nullptr;
        }
    }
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
        const QString words = lowercased(control.semanticText());
        if (!words.contains("search"_L1) && !words.contains("find"_L1) && !words.contains("query"_L1))
            continue;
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
    const AppCommandControl* focused = snapshot.focusedControl();
    if (focused && focused->id == target.id && focused->editable)
        return AppCommandPlan::next({Step::EnterText{target.id, text}});
    return std::nullopt;
}

// The step once, then complete when it was the previous step.
std::optional<AppCommandPlan> once(const Step& step, const std::optional<Step>& previous, int stepIndex)
{
    if (previous == step)
        return AppCommandPlan::complete();
    if (stepIndex == 0)
        return AppCommandPlan::next(step);
    return std::nullopt;
}

} // namespace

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
    if (isQuoted(clean))
        return literal(clean);
    static const Pattern chained(u"(?i)\\b(?:and|then)\\s+(?:click|press|tap|focus|select|type|enter|write|scroll|"
                                 u"delete|remove|send|submit|purchase|buy|open|close|go|navigate)\\b"_s);
    if (chained.isFoundIn(clean))
        return std::nullopt;
    return clean;
}

std::optional<ClickTypeParts> clickAndTypeParts(const QString& goal)
{
    const auto groups = captures(
        u"(?is)^\\s*(?:click|press|tap|focus)\\s+(.+?)\\s+(?:and|then)\\s+(?:type|enter|write)\\s+(.+?)\\s*$"_s, goal);
    if (!groups || groups->size() != 2)
        return std::nullopt;
    const auto text = safeLiteral(groups->at(1));
    if (!text)
        return std::nullopt;
    return ClickTypeParts{trimmed(groups->at(0)), *text};
}

std::optional<ClickTypeParts> typeParts(const QString& goal)
{
    const auto groups = captures(u"(?is)^\\s*(?:type|enter|write)\\s+(.+?)\\s+(?:in|into)\\s+(.+?)\\s*$"_s, goal);
    if (!groups || groups->size() != 2)
        return std::nullopt;
    const auto text = safeLiteral(groups->at(0));
    if (!text)
        return std::nullopt;
    return ClickTypeParts{trimmed(groups->at(1)), *text};
}

std::optional<QString> focusedTypeLiteral(const QString& goal)
{
    const auto groups = captures(u"(?is)^\\s*(?:type|enter|write)\\s+(.+?)\\s*$"_s, goal);
    if (!groups || groups->isEmpty())
        return std::nullopt;
    const QString lower = lowercased(groups->front());
    if (lower.contains(" in "_L1) || lower.contains(" into "_L1))
        return std::nullopt;
    return safeLiteral(groups->front());
}

std::optional<AppCommandPlan> plan(const AppCommandPlannerInput& input)
{
    const QString goal = trimmed(input.goal);
    if (goal.isEmpty())
        return std::nullopt;
    const QString lower = lowercased(goal);
    const AppAccessibilitySnapshot& snapshot = input.snapshot;
    const std::optional<Step> previous = input.previousStep ? std::optional(input.previousStep->step) : std::nullopt;
    const int stepIndex = input.stepIndex;

    if (const auto toggle = toggleRequest(goal)) {
        const AppCommandControl* target = toggleTarget(snapshot, toggle->query);
        if (!target)
            return std::nullopt;
        if (lowercased(target->stateDescription.value_or(QString())) == toggle->state)
            return AppCommandPlan::complete();
        if (previous == Step{Step::Press{target->id}} || stepIndex != 0)
            return std::nullopt;
        return AppCommandPlan::next({Step::Press{target->id}});
    }

    if (const auto wanted = chord(lower)) {
        // A key that moved the focus is done, wherever the focus went.
        if (const auto* keys = previous ? previous->as<Step::KeyNavigation>() : nullptr; keys && keys->chord == *wanted)
            return AppCommandPlan::complete();
        const AppCommandControl* focused = snapshot.focusedControl();
        if (!focused || focused->secure || stepIndex != 0)
            return std::nullopt;
        return AppCommandPlan::next({Step::KeyNavigation{focused->id, *wanted}});
    }

    if (const auto scroll = scrollRequest(lower)) {
        const AppCommandControl* target = scrollTarget(snapshot, scroll->query);
        if (!target)
            return std::nullopt;
        return once({Step::Scroll{target->id, scroll->direction, 1}}, previous, stepIndex);
    }

    if (const auto parts = clickAndTypeParts(goal)) {
        const AppCommandControl* target = selected(snapshot, parts->query);
        if (!target)
            return std::nullopt;
        if (stepIndex == 0)
            return AppCommandPlan::next({Step::Click{target->id}});
        if (previous == Step{Step::EnterText{target->id, parts->text}})
            return AppCommandPlan::complete();
        if (stepIndex == 1)
            return typeIntoFocused(snapshot, *target, parts->text);
        return std::nullopt;
    }

    if (const auto parts = typeParts(goal)) {
        const AppCommandControl* target = selected(snapshot, parts->query);
        if (!target)
            return std::nullopt;
        if (stepIndex == 0 && snapshot.focusedControlID != target->id)
            return AppCommandPlan::next({Step::Click{target->id}});
        if (previous == Step{Step::EnterText{target->id, parts->text}})
            return AppCommandPlan::complete();
        return typeIntoFocused(snapshot, *target, parts->text);
    }

    if (const auto text = focusedTypeLiteral(goal)) {
        const AppCommandControl* focused = snapshot.focusedControl();
        if (focused && focused->editable && !focused->secure)
            return once({Step::EnterText{focused->id, *text}}, previous, stepIndex);
    }

    const auto search = captures(u"(?is)^\\s*search\\s+for\\s+(.+?)\\s*$"_s, goal);
    const auto searchText = search && !search->isEmpty() ? safeLiteral(search->front()) : std::nullopt;
    if (searchText) {
        if (const auto* keys = previous ? previous->as<Step::KeyNavigation>() : nullptr;
            keys && keys->chord == Chord::enter)
            return AppCommandPlan::complete();
        const AppCommandControl* target = searchTarget(snapshot);
        if (!target || target->secure)
            return std::nullopt;
        if (previous == Step{Step::EnterText{target->id, *searchText}})
            return AppCommandPlan::next({Step::KeyNavigation{target->id, Chord::enter}});
        if (snapshot.focusedControlID == target->id)
            return target->editable ? std::optional(AppCommandPlan::next({Step::EnterText{target->id, *searchText}}))
                                    : std::nullopt;
        if (stepIndex == 0)
            return AppCommandPlan::next({Step::Click{target->id}});
        return std::nullopt;
    }

    const auto query = clickQuery(goal);
    if (!query)
        return std::nullopt;
    if (previous) {
        const auto clicked =
            previous->as<Step::Click>() || previous->as<Step::Press>() ? previous->targetID() : std::nullopt;
        if (clicked && !snapshot.control(*clicked))
            return AppCommandPlan::complete();
    }
    const AppCommandControl* target = selected(snapshot, *query);
    if (!target)
        return std::nullopt;
    if (previous == Step{Step::Click{target->id}} || previous == Step{Step::Press{target->id}})
        return AppCommandPlan::complete();
    if (stepIndex == 0)
        return AppCommandPlan::next({Step::Click{target->id}});
    return std::nullopt;
}

} // namespace zindle::AppCommandLocalPlanner
