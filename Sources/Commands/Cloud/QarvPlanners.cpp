#include "Commands/Cloud/QarvPlanners.h"

#include "Commands/AppControl/AppCommandLocalPlanner.h"
#include "Commands/Files/CommandWords.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Numbers.h"
#include "Support/Text/Pattern.h"

#include <cmath>
#include <set>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using PlanError = QarvFileWorkflowPlanningError;
using StepError = AppCommandAutomationError;
using Step = AppCommandStep;

QString planningSentence(PlanError::Case errorCase)
{
    switch (errorCase) {
    case PlanError::Case::lowConfidence:
        return u"I couldn’t tell which files you meant. Include the folder, number of files, and file type if "
               u"needed."_s;
    case PlanError::Case::unsupportedRequest:
        return u"I couldn’t identify one safe file workflow. Say which folder, how many files, and that they should "
               u"go to the file dump."_s;
    case PlanError::Case::invalidResponse:
        return u"The file workflow interpreter returned an invalid plan."_s;
    }
    return {};
}

bool unitRange(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

const QStringList& fileSlots()
{
    static const QStringList slots{
        u"intent"_s, u"source_folder"_s, u"count"_s, u"file_type"_s, u"destination"_s, u"ranking"_s};
    return slots;
}

struct ActionEntry
{
    VeraZoduPlanCandidate candidate;
    std::function<Step(const AppCommandControl&, const QString& goal, const std::optional<QString>& focused)> makeStep;
};

std::vector<ActionEntry> actionMenu(
    const AppCommandPlannerInput& input, const std::vector<QarvAppCommandPlanner::Target>& targets)
{
    std::vector<ActionEntry> actions;
    const auto anyTarget = [&](auto test) {
        return std::any_of(targets.begin(), targets.end(), [&](const auto& target) { return test(target.control); });
    };
    if (anyTarget([](const AppCommandControl& c) { return c.supportsPress || c.supportsTextEntry; })) {
        actions.push_back({{u"press"_s, u"Press the selected accessibility control once."_s},
            [](const AppCommandControl& control, const QString&, const std::optional<QString>&) {
                if (!control.supportsPress && !control.supportsTextEntry)
                    throw StepError::unsupportedAction(u"press"_s);
                return Step{Step::Press{control.id}};
            }});
    }
    const bool editableTarget =
        anyTarget([](const AppCommandControl& c) { return c.supportsTextEntry && c.editable && !c.secure; });
    if (editableTarget && QarvAppCommandPlanner::extractLiteral(input.goal)) {
        actions.push_back({{u"enter_text"_s,
                               u"Enter the exact literal text stated in the spoken request into the selected editable "
                               u"control."_s},
            [](const AppCommandControl& control, const QString& goal, const std::optional<QString>&) {
                const auto literal = QarvAppCommandPlanner::extractLiteral(goal);
                if (!control.supportsTextEntry || !control.editable || control.secure || !literal)
                    throw StepError::unsupportedAction(u"enter text"_s);
                return Step{Step::EnterText{control.id, *literal}};
            }});
    }
    if (anyTarget([](const AppCommandControl& c) { return c.supportsScroll; })) {
        for (AppCommandScrollDirection direction : {AppCommandScrollDirection::up, AppCommandScrollDirection::down,
                 AppCommandScrollDirection::left, AppCommandScrollDirection::right}) {
            const QString word = directionName(direction);
            actions.push_back(
                {{u"scroll_"_s + word, u"Scroll the selected accessibility container one page %1."_s.arg(word)},
                    [direction](const AppCommandControl& control, const QString&, const std::optional<QString>&) {
                        if (!control.supportsScroll)
                            throw StepError::unsupportedAction(u"scroll"_s);
                        return Step{Step::Scroll{control.id, direction, 1}};
                    }});
        }
    }
    if (input.snapshot.focusedControlID) {
        const std::vector<std::tuple<QString, QString, AppCommandKeyChord>> keys{
            {u"key_tab"_s, u"Move keyboard focus to the next control."_s, AppCommandKeyChord::tab},
            {u"key_shift_tab"_s, u"Move keyboard focus to the previous control."_s, AppCommandKeyChord::shiftTab},
            {u"key_enter"_s, u"Press Enter on the focused control."_s, AppCommandKeyChord::enter},
            {u"key_escape"_s, u"Press Escape on the focused control."_s, AppCommandKeyChord::escape},
        };
        for (const auto& [id, description, chord] : keys) {
            actions.push_back({{id, description},
                [chord](const AppCommandControl&, const QString&, const std::optional<QString>& focused) {
                    return Step{Step::KeyNavigation{focused, chord}};
                }});
        }
    }
    return actions;
}

} // namespace

QarvFileWorkflowPlanningError::QarvFileWorkflowPlanningError(Case errorCase, QString slot)
    : Failure(planningSentence(errorCase)), case_(errorCase), slot_(std::move(slot))
{}

std::optional<int> QarvFileWorkflowPlanner::count(const QString& value)
{
    if (!value.startsWith("count_"_L1))
        return std::nullopt;
    const QString rest = value.mid(6);
    if (rest == "unspecified"_L1)
        return 1;
    const auto number = parseInteger(rest);
    if (!number || *number < 1 || *number > FileWorkflowRequest::maximumCount)
        return std::nullopt;
    return int(*number);
}

std::optional<FileWorkflowFileType> QarvFileWorkflowPlanner::fileType(const QString& value)
{
    if (value == "any"_L1)
        return FileWorkflowFileType::any();
    if (value.startsWith("extension_"_L1)) {
        const QString rest = value.mid(10);
        if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            return std::nullopt;
        return FileWorkflowFileType::fileExtension(lowercased(rest));
    }
    if (value.startsWith("category_"_L1)) {
        if (const auto category = fromRawValue<FileWorkflowFileCategory>(QStringView(value).mid(9)))
            return FileWorkflowFileType::category(*category);
    }
    return std::nullopt;
}

Task<FileWorkflowRequest> QarvFileWorkflowPlanner::resolve(QString transcript) const
{
    if (!unitRange(confidenceThreshold))
        throw PlanError(PlanError::Case::invalidResponse);
    const VeraZoduPlanResponse response =
        co_await client.plan(VeraZoduPlanKind::fileWorkflow, transcript, std::nullopt, {}, {});
    if (response.kind != "file_workflow"_L1)
        throw PlanError(PlanError::Case::invalidResponse);
    for (const QString& slot : fileSlots()) {
        if (!response.answers.contains(slot))
            throw PlanError(PlanError::Case::invalidResponse);
    }
    for (const QString& slot : fileSlots()) {
        if (!response.answers.at(slot).isConfident(confidenceThreshold))
            throw PlanError(PlanError::Case::lowConfidence, slot);
    }
    const auto chosen = [&](const QString& slot) {
        const auto* answer = response.answers.at(slot).choice();
        if (!answer)
            throw PlanError(PlanError::Case::unsupportedRequest);
        return answer->choice;
    };
    if (chosen(u"intent"_s) != "copy_files"_L1)
        throw PlanError(PlanError::Case::unsupportedRequest);
    const auto source = fromRawValue<FileWorkflowSourceFolder>(chosen(u"source_folder"_s));
    const auto amount = count(chosen(u"count"_s));
    const auto type = fileType(chosen(u"file_type"_s));
    const QString ranking = chosen(u"ranking"_s);
    if (!source || !amount || !type || chosen(u"destination"_s) != "file_dump"_L1 ||
        (ranking != "latest"_L1 && ranking != "unspecified"_L1))
        throw PlanError(PlanError::Case::unsupportedRequest);
    FileWorkflowRequest request{.source = *source, .count = *amount, .fileType = *type};
    try {
        request.validate();
    } catch (const FileWorkflowError&) {
        throw PlanError(PlanError::Case::invalidResponse);
    }
    co_return request;
}

QString QarvAppCommandPlanner::sanitizedDescription(const QString& text)
{
    QString kept;
    for (QChar c : text) {
        if (c.unicode() >= 0x20 || c == u'\t')
            kept.append(c);
    }
    static const Pattern whiteSpace(u"\\s+"_s);
    return leftCharacters(whiteSpace.replaceAll(kept, u" "_s), 300);
}

std::vector<QarvAppCommandPlanner::Target> QarvAppCommandPlanner::targetCandidates(const AppCommandPlannerInput& input)
{
    const QStringList goalTokens = foldedWords(input.goal);
    std::vector<std::pair<int, const AppCommandControl*>> scored;
    for (const AppCommandControl& control : input.snapshot.controls) {
        if (!control.enabled || !control.visible || control.secure ||
            !(control.supportsPress || control.supportsTextEntry || control.supportsScroll))
            continue;
        const QStringList words = foldedWords(control.semanticDescription());
        const std::set<QString> wordSet(words.begin(), words.end());
        int score = int(std::count_if(
            goalTokens.begin(), goalTokens.end(), [&](const QString& token) { return wordSet.contains(token); }));
        if (control.focused)
            ++score;
        scored.push_back({score, &control});
    }
    std::sort(scored.begin(), scored.end(), [](const auto& left, const auto& right) {
        if (left.first != right.first)
            return left.first > right.first;
        return left.second->id < right.second->id;
    });
    std::vector<Target> targets;
    for (size_t index = 0; index < scored.size() && index < 24; ++index) {
        targets.push_back(
            {{u"target_%1"_s.arg(index), sanitizedDescription(scored[index].second->semanticDescription())},
                *scored[index].second});
    }
    return targets;
}

std::vector<VeraZoduPlanCandidate> QarvAppCommandPlanner::actionCandidates(
    const AppCommandPlannerInput& input, const std::vector<Target>& targets)
{
    std::vector<VeraZoduPlanCandidate> candidates;
    for (const ActionEntry& entry : actionMenu(input, targets))
        candidates.push_back(entry.candidate);
    return candidates;
}

QString QarvAppCommandPlanner::accessibilityText(
    const AppCommandPlannerInput& input, const std::vector<Target>& targets)
{
    QStringList lines{u"Application: "_s + sanitizedDescription(input.snapshot.application.name),
        u"Next step: %1"_s.arg(input.stepIndex + 1)};
    const size_t first = input.history.size() > 12 ? input.history.size() - 12 : 0;
    for (size_t index = first; index < input.history.size(); ++index) {
        lines.append(u"Verified step %1: %2"_s.arg(input.history[index].index + 1)
                .arg(sanitizedDescription(input.history[index].summary)));
    }
    for (size_t index = 0; index < targets.size(); ++index)
        lines.append(u"target_%1: %2"_s.arg(index).arg(targets[index].candidate.description));
    // Line feeds within a description were dropped above; the cut may drop whole target lines.
    return leftCharacters(lines.join(u'\n'), 6000);
}

std::optional<QString> QarvAppCommandPlanner::extractLiteral(const QString& goal)
{
    if (const auto parts = AppCommandLocalPlanner::clickAndTypeParts(goal))
        return parts->text;
    if (const auto parts = AppCommandLocalPlanner::typeParts(goal))
        return parts->text;
    if (const auto text = AppCommandLocalPlanner::focusedTypeLiteral(goal))
        return text;
    const auto search = AppCommandLocalPlanner::captures(u"(?is)^\\s*search\\s+for\\s+(.+?)\\s*$"_s, goal);
    if (search && !search->isEmpty())
        return AppCommandLocalPlanner::safeLiteral(search->front());
    return std::nullopt;
}

Task<AppCommandPlan> QarvAppCommandPlanner::plan(AppCommandPlannerInput input) const
{
    if (!unitRange(confidenceThreshold))
        throw StepError::plannerFailed(u"invalid confidence threshold"_s);
    const std::vector<Target> targets = targetCandidates(input);
    if (targets.empty())
        throw StepError::noAXControls(input.snapshot.application.name);
    const std::vector<ActionEntry> actions = actionMenu(input, targets);
    std::vector<VeraZoduPlanCandidate> targetList;
    for (const Target& target : targets)
        targetList.push_back(target.candidate);
    std::vector<VeraZoduPlanCandidate> actionList;
    for (const ActionEntry& action : actions)
        actionList.push_back(action.candidate);
    const VeraZoduPlanResponse response = co_await client.plan(
        VeraZoduPlanKind::uiStep, input.goal, accessibilityText(input, targets), targetList, actionList);

    const auto complete = response.answers.find(u"goal_complete"_s);
    const double* probability = complete == response.answers.end() ? nullptr : complete->second.probability();
    if (!probability || !unitRange(*probability))
        throw StepError::plannerFailed(u"missing goal-complete answer"_s);
    if (*probability >= confidenceThreshold)
        co_return AppCommandPlan::complete();

    const auto chosen = [&](const QString& slot) -> QString {
        const auto found = response.answers.find(slot);
        if (found == response.answers.end() || !found->second.isConfident(confidenceThreshold) ||
            !found->second.choice())
            throw StepError::plannerFailed(u"the next UI step was unclear"_s);
        return found->second.choice()->choice;
    };
    const QString targetID = chosen(u"target"_s);
    const QString actionID = chosen(u"action"_s);
    const auto target =
        std::find_if(targets.begin(), targets.end(), [&](const Target& item) { return item.candidate.id == targetID; });
    const auto action = std::find_if(
        actions.begin(), actions.end(), [&](const ActionEntry& item) { return item.candidate.id == actionID; });
    if (target == targets.end() || action == actions.end())
        throw StepError::plannerFailed(u"the next UI step was unclear"_s);
    co_return AppCommandPlan::next(action->makeStep(target->control, input.goal, input.snapshot.focusedControlID));
}

} // namespace zindle
