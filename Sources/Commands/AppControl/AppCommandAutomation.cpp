/*
 * Carries out a goal in an application one planned step at a time: observe, plan, check, confirm,
 * execute, verify. `expected` is the observation the planner saw, and fresh observations are held
 * against it before the step runs. A change of application, or one that affects the step's target,
 * ends the run with an exception. After a verified step the newest observation becomes `expected`,
 * and the step joins the history given to the planner. The run returns normally only when the
 * planner says the goal is complete.
 */
#include "Commands/AppControl/AppCommandAutomation.h"

#include "Support/Async/Clock.h"
#include "Support/Text/Characters.h"

#include <set>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using Error = AppCommandAutomationError;

// Called after each new observation inside the loop, before anything else in it is used.
void checkApplication(const AppAccessibilitySnapshot& observed, const AppAccessibilitySnapshot& expected)
{
    if (observed.application != expected.application)
        throw Error::appChanged(expected.application, observed.application);
}

// Two absent elements count as the same, one absent element does not.
bool sameElement(const ElementRef& left, const ElementRef& right)
{
    if (!left || !right)
        return !left && !right;
    return left->same(*right);
}

// Complements `validate`, which compares the described controls. This compares the native elements
// behind them, so a control that was rebuilt with the same ID and the same properties still counts
// as stale. The window is checked for steps without a target too.
void validateNativeContinuity(
    const AppCommandAXObservation& expected, const AppCommandAXObservation& current, const AppCommandStep& step)
{
    if (!sameElement(expected.windowElement, current.windowElement))
        throw Error::simple(Error::Case::staleObservation);
    std::optional<QString> target = step.targetID();
    // Keys act on the control they start from, or on the focused one if the step names none.
    if (const auto* keys = step.as<AppCommandStep::KeyNavigation>())
        target = keys->fromControlID ? keys->fromControlID : expected.snapshot.focusedControlID;
    if (!target)
        return;
    const auto before = expected.nativeControls.find(*target);
    const auto after = current.nativeControls.find(*target);
    const bool hadBefore = before != expected.nativeControls.end();
    const bool hasAfter = after != current.nativeControls.end();
    // With no native element on either side there is nothing to compare, and the described
    // controls must decide.
    if (!hadBefore && !hasAfter)
        return;
    // The first test also protects the second: past it both iterators point at an entry and may be
    // dereferenced.
    if (hadBefore != hasAfter || !sameElement(before->second, after->second))
        throw Error::simple(Error::Case::staleObservation);
}

// Adds a sentence only when the target went from "on" to "off" or back, in any letter case. A
// switch that was off gets " State changed off to on." appended; for other states the summary is
// returned unchanged.
QString verifiedStateChangeSummary(const QString& summary, const AppCommandStep& step,
    const AppAccessibilitySnapshot& before, const AppAccessibilitySnapshot& after)
{
    const auto target = step.targetID();
    if (!target)
        return summary;
    const AppCommandControl* was = before.control(*target);
    const AppCommandControl* now = after.control(*target);
    if (!was || !now || !was->stateDescription || !now->stateDescription)
        return summary;
    const QString from = lowercased(*was->stateDescription);
    const QString to = lowercased(*now->stateDescription);
    const auto onOff = [](const QString& state) { return state == "on"_L1 || state == "off"_L1; };
    if (!onOff(from) || !onOff(to) || from == to)
        return summary;
    return summary + u" State changed %1 to %2."_s.arg(from, to);
}

} // namespace

AppCommandAutomation::AppCommandAutomation(AppCommandAXDriver& driver, AppCommandAutomationConfiguration configuration,
    AppCommandConfirmationHandler confirmationHandler)
    : driver_(driver), configuration_(configuration), confirmationHandler_(std::move(confirmationHandler))
{}

// Compares whole words, so "Posture" does not count as "post". The rows are tried in order and the
// first hit wins: "Delete post" is reported as a send, because that row comes before deletion.
std::optional<AppCommandConsequence> AppCommandAutomation::consequence(const AppCommandControl& control)
{
    QStringList words;
    QString current;
    for (QChar c : lowercased(control.semanticText())) {
        if (c.isLetterOrNumber())
            current.append(c);
        else if (!current.isEmpty())
            words.append(std::exchange(current, {}));
    }
    // The last word has no separator after it to push it into the list.
    if (!current.isEmpty())
        words.append(current);
    const std::set<QString> wordSet(words.begin(), words.end());
    static const std::vector<std::pair<AppCommandConsequence, std::vector<QString>>> table{
        {AppCommandConsequence::send, {u"send"_s, u"submit"_s, u"publish"_s, u"post"_s}},
        {AppCommandConsequence::deletion, {u"delete"_s, u"remove"_s, u"trash"_s, u"destroy"_s}},
        {AppCommandConsequence::purchase, {u"buy"_s, u"purchase"_s, u"checkout"_s, u"pay"_s, u"order"_s}},
    };
    for (const auto& [consequence, triggers] : table) {
        if (std::any_of(triggers.begin(), triggers.end(), [&](const QString& word) { return wordSet.contains(word); }))
            return consequence;
    }
    return std::nullopt;
}

// Errors of this class's own type and cancellation pass through unchanged. Other standard
// exceptions become the "no controls" error, with the failure's own sentence if it has one. The
// broad handler must stay last, since the first one that fits is taken.
Task<AppCommandAXObservation> AppCommandAutomation::observeMapped()
{
    try {
        co_return co_await driver_.observe();
    } catch (const AppCommandAutomationError&) {
        throw;
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& failure) {
        const auto* sentence = dynamic_cast<const Failure*>(&failure);
        throw Error::noAXControls(sentence ? sentence->sentence() : QString::fromUtf8(failure.what()));
    }
}

// `expected` is what the planner based the step on, `current` what is there now. A return without
// an exception means the step may go ahead; nothing is changed here.
void AppCommandAutomation::validate(
    const AppCommandStep& step, const AppAccessibilitySnapshot& expected, const AppAccessibilitySnapshot& current) const
{
    // The control must exist in both snapshots, compare equal, and be visible and enabled now.
    const auto target = [&](const QString& id) -> const AppCommandControl& {
        const AppCommandControl* was = expected.control(id);
        if (!was)
            throw Error::targetNotFound(id);
        const AppCommandControl* now = current.control(id);
        if (!now)
            throw Error::targetNotFound(id);
        if (*was != *now || !now->visible || !now->enabled)
            throw Error::simple(Error::Case::staleObservation);
        return *now;
    };
    // Click and press share their rules. If `click` is null in this branch, the step is a press,
    // so the second lookup cannot fail.
    if (const auto* click = step.as<AppCommandStep::Click>(); click || step.as<AppCommandStep::Press>()) {
        const QString id = click ? click->controlID : step.as<AppCommandStep::Press>()->controlID;
        const AppCommandControl& control = target(id);
        // A control that takes text may be clicked even if it does not support pressing.
        if (!control.supportsPress && !control.supportsTextEntry)
            throw Error::unsupportedAction(u"press "_s + id);
    } else if (const auto* entry = step.as<AppCommandStep::EnterText>()) {
        if (characterCount(entry->text) > configuration_.maxTextLength)
            throw Error::unsupportedAction(u"text is too long"_s);
        const AppCommandControl& control = target(entry->controlID);
        if (control.secure)
            throw Error::simple(Error::Case::secureInput);
        if (!control.supportsTextEntry || !control.editable)
            throw Error::unsupportedAction(u"enter text into "_s + entry->controlID);
        // The text may go only to the control that has the focus, so the planner has to move the
        // focus there in an earlier step.
        if (current.focusedControlID != entry->controlID)
            throw Error::simple(Error::Case::focusChanged);
    } else if (const auto* scroll = step.as<AppCommandStep::Scroll>()) {
        if (scroll->pages < 1 || scroll->pages > 4)
            throw Error::unsupportedAction(u"scroll page count"_s);
        if (!target(scroll->controlID).supportsScroll)
            throw Error::unsupportedAction(u"scroll "_s + scroll->controlID);
    } else if (const auto* keys = step.as<AppCommandStep::KeyNavigation>()) {
        if (keys->fromControlID) {
            const AppCommandControl* was = expected.control(*keys->fromControlID);
            const AppCommandControl* now = current.control(*keys->fromControlID);
            if (!was || !now || *was != *now)
                throw Error::simple(Error::Case::staleObservation);
            if (current.focusedControlID != keys->fromControlID)
                throw Error::simple(Error::Case::focusChanged);
            if (now->secure)
                throw Error::simple(Error::Case::secureInput);
        } else {
            // Without a named control the keys go wherever the focus is, so there must be a focus.
            if (!current.focusedControlID)
                throw Error::simple(Error::Case::focusChanged);
            if (const AppCommandControl* focused = current.focusedControl(); focused && focused->secure)
                throw Error::simple(Error::Case::secureInput);
        }
    }
}

// The parameters are taken by value because a coroutine outlives its first suspension: the copies
// live in its frame while the user decides.
Task<void> AppCommandAutomation::confirmIfNeeded(AppCommandStep step, QString goal, AppAccessibilitySnapshot snapshot)
{
    std::optional<QString> target = step.targetID();
    if (const auto* keys = step.as<AppCommandStep::KeyNavigation>()) {
        // Enter and space activate the focused control, so on a "Send" button they need the same
        // consent as a press.
        if (keys->chord == AppCommandKeyChord::enter || keys->chord == AppCommandKeyChord::space)
            target = keys->fromControlID ? keys->fromControlID : snapshot.focusedControlID;
    }
    if (!target)
        co_return;
    const AppCommandControl* control = snapshot.control(*target);
    const auto consequence = control ? AppCommandAutomation::consequence(*control) : std::nullopt;
    if (!consequence)
        co_return;
    // With nobody to ask, a step with a consequence is refused rather than carried out.
    if (!confirmationHandler_)
        throw Error::confirmationRequired(*consequence);
    const bool approved = co_await confirmationHandler_({snapshot.application, *control, *consequence, goal});
    if (!approved)
        throw Error::confirmationDenied(*consequence);
}

Task<AppCommandRunResult> AppCommandAutomation::run(QString goal, AppCommandPlanner planner)
{
    const QString trimmedGoal = trimmed(goal);
    if (trimmedGoal.isEmpty() || characterCount(trimmedGoal) > longestGoal)
        throw Error::simple(Error::Case::invalidGoal);
    // Turns the task system's cancellation into this class's own error, so that callers of the run
    // see one kind of exception for it.
    const auto cancelledCheck = []() -> Task<void> {
        try {
            co_await throwIfCancelled();
        } catch (const TaskCancelled&) {
            throw Error::simple(Error::Case::cancelled);
        }
    };
    AppCommandAXObservation expected = co_await observeMapped();
    if (expected.snapshot.controls.empty())
        throw Error::noAXControls(expected.snapshot.application.name);
    std::vector<AppCommandStepResult> history;
    for (int stepIndex = 0;; ++stepIndex) {
        co_await cancelledCheck();
        AppCommandPlan plan;
        try {
            // The planner gets the latest result separately as well as the whole history; on the
            // first round there is no latest result.
            plan = co_await planner({trimmedGoal, expected.snapshot,
                history.empty() ? std::nullopt : std::optional(history.back()), history, stepIndex});
        } catch (const TaskCancelled&) {
            throw Error::simple(Error::Case::cancelled);
        } catch (const AppCommandAutomationError&) {
            throw;
        } catch (const Failure& failure) {
            throw Error::plannerFailed(failure.sentence());
        } catch (const std::exception& failure) {
            throw Error::plannerFailed(QString::fromUtf8(failure.what()));
        }
        co_await cancelledCheck();
        // The snapshot returned is the one taken after the last verified step, or the first
        // observation if no step was needed.
        if (plan.isComplete())
            co_return AppCommandRunResult{expected.snapshot.application, history, expected.snapshot};
        const AppCommandStep step = *plan.step;

        // Planning takes time in which the application can change, so the step is checked against
        // a new observation before the user is asked about it.
        const AppCommandAXObservation planned = co_await observeMapped();
        checkApplication(planned.snapshot, expected.snapshot);
        validateNativeContinuity(expected, planned, step);
        validate(step, expected.snapshot, planned.snapshot);
        co_await confirmIfNeeded(step, trimmedGoal, planned.snapshot);
        co_await cancelledCheck();

        // The confirmation may have stayed open for long, so everything is observed and checked
        // once more. Native elements are compared with `planned`, which was itself compared with
        // the planner's view, so the identity holds along the whole chain.
        const AppCommandAXObservation before = co_await driver_.observe();
        checkApplication(before.snapshot, expected.snapshot);
        validateNativeContinuity(planned, before, step);
        validate(step, expected.snapshot, before.snapshot);
        const AppCommandAXExecution execution = co_await driver_.execute(step, before);

        AppCommandAXObservation after = co_await driver_.observe();
        checkApplication(after.snapshot, expected.snapshot);
        bool verified = co_await driver_.verify(step, before, after, execution);
        // The application may need a moment to show the effect. The first check above counts as an
        // attempt, so a limit of 3 would allow two more here, each after a pause and on a new
        // observation.
        for (int attempt = 1; !verified && attempt < verificationAttempts; ++attempt) {
            try {
                co_await sleepFor(verificationPause);
            } catch (const TaskCancelled&) {
                throw Error::simple(Error::Case::cancelled);
            }
            after = co_await driver_.observe();
            checkApplication(after.snapshot, expected.snapshot);
            verified = co_await driver_.verify(step, before, after, execution);
        }
        if (!verified)
            throw Error::verificationFailed(execution.summary);

        // Must come before the move below, because the summary still reads `after`.
        history.push_back({stepIndex, step,
            verifiedStateChangeSummary(execution.summary, step, before.snapshot, after.snapshot), true});
        expected = std::move(after);
        // Indexes start at 0: with a limit of 3, the run ends here after the step with index 2,
        // without another planner call.
        if (stepIndex == configuration_.maxSteps - 1)
            throw Error::maxStepsExceeded(configuration_.maxSteps);
    }
}

} // namespace zindle
