/*
 * Turns a transcript into a task and carries that task out. Resolving tries local parsers first
 * and turns to Qarv only for what they leave open; executing then runs a device action, a file
 * workflow or a series of steps in another app. The object holds the text about who understood the
 * command, the target app's name and at most one open confirmation. App steps get their plans and
 * confirmations through callbacks that may outlive this object, so these hold it weakly.
 * Cancellation is checked after waits, before the next effect.
 */
#include "Commands/Cloud/VoiceCommands.h"

#include "Commands/AppControl/AppCommandAutomation.h"
#include "Commands/AppControl/AppCommandLocalPlanner.h"
#include "Commands/Cloud/QarvPlanners.h"
#include "Commands/Cloud/VeraZoduCommandRouter.h"
#include "Commands/Files/FileCommandWorkflow.h"
#include "Commands/Files/FileWorkflowExecutor.h"
#include "Core/ZindleError.h"
#include "Platform/Opener.h"
#include "Support/Async/Channel.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using CloudError = VeraZoduCommandError;

const QString understoodHere = u"Understood on this computer"_s;

// Matches whole words, so "type" counts and "prototype" does not.
bool namesAppControl(const QString& transcript)
{
    static const Pattern verbs(u"(?i)\\b(click|tap|press|type|enter|write|scroll|search|select|choose|check|uncheck|"
                               u"navigate|fill)\\b"_s);
    return verbs.isFoundIn(transcript);
}

QString plural(qsizetype count, const QString& one, const QString& many)
{
    return count == 1 ? one : many;
}

} // namespace

// Splits a command that names its app first. "Open Notes and then type hello" gives the app
// "Notes" and the instruction "type hello"; "In Notes, type hello" gives the same through the
// second pattern. The app part is matched lazily, so it ends at the first joining word that fits.
std::optional<AppCommandDestination> AppCommandDestination::parse(const QString& transcript)
{
    static const std::array<QString, 2> patterns{
        u"(?i)^\\s*(?:please\\s+)?(?:open|launch|switch to|go to)\\s+(.+?)\\s*,?\\s+(?:and(?:\\s+then)?|then)\\s+(.+?)\\s*$"_s,
        u"(?i)^\\s*(?:please\\s+)?in\\s+([^,]+),\\s*(.+?)\\s*$"_s};
    for (const QString& expression : patterns) {
        const auto match = Pattern(expression).firstMatch(transcript);
        if (!match || !match->matched(1) || !match->matched(2))
            continue;
        const QString application = trimmed(match->captured(1));
        const QString instruction = trimmed(match->captured(2));
        if (!application.isEmpty() && !instruction.isEmpty())
            return AppCommandDestination{application, instruction};
    }
    return std::nullopt;
}

VoiceCommands::VoiceCommands(Services services) : services_(std::move(services))
{}

// Returns quietly when Qarv may be used and throws otherwise. The user's switch is tested first,
// so its message wins, and a missing readiness callback counts as not ready.
void VoiceCommands::checkReadiness(bool qarvEnabled) const
{
    if (!qarvEnabled)
        throw ZindleError(u"Turn on natural commands in General to understand this request with Qarv."_s);
    if (!services_.qarvReady || !services_.qarvReady())
        throw ZindleError(u"Qarv is being prepared for Zindle Cloud. Local commands still work."_s);
}

// The order of the attempts decides the meaning: file requests, then device actions, then app
// control, then the cloud. Each attempt that succeeds returns at once, so moving one changes which
// reading wins for words that fit several.
Task<CommandTask> VoiceCommands::resolve(QString transcript, bool qarvEnabled, RouteReport onRoute)
{
    if (const auto request = FileCommandWorkflow::parse(transcript)) {
        lastCommandInterpreter = understoodHere;
        co_return CommandTask{*request};
    }
    // Reached when the text is a file request that the local parser could not read in full. It
    // must not fall through to the device actions below.
    if (FileCommandWorkflow::requiresFileWorkflow(transcript)) {
        // Checked before the route is reported, so a refused command is not counted as one that
        // went to Qarv.
        checkReadiness(qarvEnabled);
        onRoute(CommandLatencyRoute::qarv);
        lastCommandInterpreter = u"Understanding your file request with Qarv"_s;
        const QarvFileWorkflowPlanner planner{client(), confidenceThreshold};
        co_return CommandTask{co_await planner.resolve(transcript)};
    }

    std::optional<DeviceAction> application;
    std::exception_ptr held;
    // An app to open is not returned yet, because its name must still be matched with the
    // installed apps. A failed parse is stored, not thrown: later attempts may still succeed, and
    // they use co_await, which the language forbids inside a catch block.
    try {
        DeviceAction action = DeviceAction::parse(transcript);
        if (!action.as<DeviceAction::Application>()) {
            lastCommandInterpreter = understoodHere;
            co_return CommandTask{action};
        }
        application = action;
    } catch (const ZindleError&) {
        held = std::current_exception();
    }

    const auto destination = AppCommandDestination::parse(transcript);
    // Without a named app the whole transcript becomes the goal, and the empty entry tells
    // executeApp to use the remembered app.
    if (!destination && namesAppControl(transcript)) {
        lastCommandInterpreter = u"Using controls on this computer"_s;
        co_return CommandTask{AppCommandTask{transcript, std::nullopt}};
    }
    // Fetched only now, so commands settled above do not wait for the list.
    const std::vector<DeviceApplication> installed = co_await services_.device.installedApplications();
    co_await throwIfCancelled();
    if (destination) {
        // An error from this lookup ends the command, as the user named an app explicitly. The
        // lookup below holds its error and goes on instead.
        const DeviceApplication target = DeviceApplication::resolve(destination->applicationName, installed);
        co_return CommandTask{AppCommandTask{destination->instruction, target.id}};
    }
    if (application) {
        try {
            DeviceApplication::resolve(application->as<DeviceAction::Application>()->name, installed);
            lastCommandInterpreter = understoodHere;
            co_return CommandTask{*application};
        } catch (const ZindleError&) {
            held = std::current_exception();
        }
    }
    // The stored error is set by now: either the parse threw, or it gave an app whose lookup
    // threw. With Qarv off, the user gets that local reason.
    if (!qarvEnabled)
        std::rethrow_exception(held);
    checkReadiness(qarvEnabled);
    lastCommandInterpreter = u"Understanding with Qarv through Zindle Cloud"_s;
    onRoute(CommandLatencyRoute::qarv);
    try {
        co_return co_await resolveInCloud(transcript, installed);
    } catch (const CloudError& error) {
        // No match is not the end; the transcript is then tried as a goal in the remembered app.
        // Other cloud errors, low confidence among them, pass to the caller.
        if (error.errorCase() != CloudError::Case::noMatch)
            throw;
    }
    co_return CommandTask{AppCommandTask{transcript, std::nullopt}};
}

// Sends the validated text with its candidates and accepts an answer only after checking it
// against that same list. The action returned is the local one stored with the candidate, not
// something read from the response.
Task<CommandTask> VoiceCommands::resolveInCloud(QString transcript, std::vector<DeviceApplication> installed)
{
    QStringList names;
    for (const DeviceApplication& application : installed)
        names.append(application.names);
    const QString validated = VeraZoduCommandRouter::validatedTranscript(transcript);
    const auto candidates = VeraZoduCommandRouter::makeCandidates(validated, names);
    // With nothing but "none" to offer, the outcome is already known and no request is made.
    if (std::none_of(
            candidates.begin(), candidates.end(), [](const auto& candidate) { return bool(candidate.action); }))
        throw CloudError(CloudError::Case::noMatch);
    const VeraZoduCommandResponse response = co_await client().resolve(validated, candidates);
    // Must come before the threshold test, which NaN would pass because every comparison with it
    // is false.
    if (!std::isfinite(response.confidence) || response.confidence < 0 || response.confidence > 1)
        throw CloudError(CloudError::Case::malformedResponse);
    const auto chosen = std::find_if(candidates.begin(), candidates.end(),
        [&](const VeraZoduCommandCandidate& candidate) { return candidate.id == response.choice; });
    if (chosen == candidates.end())
        throw CloudError(CloudError::Case::malformedResponse);
    VeraZoduCommandRouter::validateProbabilities(response.probabilities, response.choice, candidates);
    if (response.choice == "none"_L1 || !chosen->action)
        throw CloudError(CloudError::Case::noMatch);
    // Tested last, so a malformed answer is reported as such and a "none" with low confidence
    // still counts as no match.
    if (response.confidence < confidenceThreshold)
        throw CloudError(CloudError::Case::lowConfidence, response.confidence);
    co_await throwIfCancelled();
    lastCommandInterpreter = u"Understood with VeraZodu Qarv · Zindle Cloud"_s;
    co_return CommandTask{*chosen->action};
}

Task<QString> VoiceCommands::execute(
    CommandTask task, DeviceCommandContext context, bool qarvEnabled, bool typed, RouteReport onRoute)
{
    if (const auto* action = task.as<DeviceAction>()) {
        if (typed && action->as<DeviceAction::CopySelection>())
            throw ZindleError(u"Hold the command shortcut while the text is selected in the other app to copy it."_s);
        // The weak pointer covers the case that this object is gone by the time the executor calls
        // back.
        const auto showFiles = [self = QPointer(this)] {
            if (self && self->services_.showSection)
                self->services_.showSection(u"File dump"_s);
        };
        co_return co_await DeviceActionExecutor(services_.device)
            .execute(*action, std::move(context), services_.fileDump, showFiles);
    }
    if (const auto* request = task.as<FileWorkflowRequest>()) {
        if (!services_.fileDump)
            throw ZindleError(u"File dump is unavailable."_s);
        const FileWorkflowExecutor executor;
        const FileWorkflowExecutionResult result =
            co_await executor.execute(*request, services_.fileDump, Clock::current().currentDateTime());
        QStringList names;
        for (const QString& path : result.paths)
            names.append(QFileInfo(path).fileName());
        co_return u"Added %1 %2 from %3 to your file dump: %4."_s.arg(names.size())
            .arg(plural(names.size(), u"file"_s, u"files"_s), displayName(request->source), names.join(u", "_s));
    }
    // Relies on the task holding an AppCommandTask once the two kinds above are ruled out.
    co_return co_await executeApp(*task.as<AppCommandTask>(), qarvEnabled, std::move(onRoute));
}

// Looks before it sleeps, so an app already in front costs no delay. With focusWaits at 3 there
// would be four looks and three pauses. Running out of looks gives an empty result, not an error.
Task<std::optional<RunningApp>> VoiceCommands::waitForFront(std::function<bool(const RunningApp&)> matches)
{
    for (int wait = 0;; ++wait) {
        if (const auto front = services_.apps.frontmost(); front && matches(*front))
            co_return front;
        if (wait == focusWaits)
            co_return std::nullopt;
        co_await sleepFor(focusPause);
    }
}

// Brings the target app to the front, then lets the automation plan and run steps in it. A task
// with an entry opens that app; one without uses the app remembered from before the command.
Task<QString> VoiceCommands::executeApp(AppCommandTask task, bool qarvEnabled, RouteReport onRoute)
{
    std::optional<RunningApp> target;
    QString wantedName = u"the requested app"_s;
    if (task.applicationEntry) {
        const QString id = *task.applicationEntry;
        if (!services_.device.opener.openApplication(id))
            throw ZindleError(u"That app couldn’t be opened."_s);
        co_await throwIfCancelled();
        target = co_await waitForFront([id](const RunningApp& app) { return app.bundleID == id; });
    } else {
        const auto remembered = services_.commandApplication ? services_.commandApplication() : std::nullopt;
        const auto running = services_.apps.running();
        // The remembered app may have quit since, so its process id is looked up among the running
        // apps before it is activated.
        const bool alive = remembered && std::any_of(running.begin(), running.end(), [&](const RunningApp& app) {
            return app.pid == remembered->pid;
        });
        if (!alive)
            throw ZindleError(u"Open the app you want to control, or start with ‘Open Firefox and…’."_s);
        services_.apps.activate(*remembered);
        co_await throwIfCancelled();
        if (!remembered->name.isEmpty())
            wantedName = remembered->name;
        const qint64 pid = remembered->pid;
        target = co_await waitForFront([pid](const RunningApp& app) { return app.pid == pid; });
    }
    if (!target)
        throw ZindleError(u"Couldn’t focus %1. Try opening it first."_s.arg(wantedName));
    commandTargetName = target->name.isEmpty() ? u"Current app"_s : target->name;

    const RunningApp app = *target;
    // Called with a snapshot whenever the automation needs a plan. The local planner gets the
    // first try each time, and readiness is checked only when it has no answer, so a task it can
    // handle alone runs with Qarv turned off.
    const AppCommandPlanner planner = [self = QPointer(this), qarvEnabled, onRoute](
                                          AppCommandPlannerInput input) -> Task<AppCommandPlan> {
        if (const auto local = AppCommandLocalPlanner::plan(input))
            co_return *local;
        // With the owner gone there is no client left to ask, so the run ends as cancelled.
        if (!self)
            throw TaskCancelled();
        self->checkReadiness(qarvEnabled);
        onRoute(CommandLatencyRoute::qarv);
        self->lastCommandInterpreter = u"Working in %1 with Qarv"_s.arg(input.snapshot.application.name);
        co_return co_await QarvAppCommandPlanner{self->client(), confidenceThreshold}.plan(std::move(input));
    };
    // Answers true only after an approval and the wait for the app; a refusal, a vanished owner or
    // a cancelled wait all answer false.
    const AppCommandConfirmationHandler confirmation = [self = QPointer(this), app](
                                                           AppCommandConfirmationRequest request) -> Task<bool> {
        if (!self || !co_await self->confirm(std::move(request)))
            co_return false;
        // The confirmation brought the main window forward; the app comes back before the step runs.
        self->services_.apps.activate(app);
        const qint64 pid = app.pid;
        try {
            co_await self->waitForFront([pid](const RunningApp& front) { return front.pid == pid; });
            co_await throwIfCancelled();
        } catch (const TaskCancelled&) {
            co_return false;
        }
        co_return true;
    };
    // Declared before the automation, which is handed the driver itself, so it is destroyed after
    // it.
    const std::unique_ptr<AppCommandAXDriver> driver = services_.makeDriver();
    AppCommandAutomation automation(*driver, {12, 128, 12, 20000}, confirmation);
    const AppCommandRunResult result = co_await automation.run(task.goal, planner);
    // No steps can mean two things. The local planner is asked again with the final snapshot: a
    // complete plan means the goal already held, anything else is reported as a failure.
    if (result.steps.empty()) {
        const auto settled = AppCommandLocalPlanner::plan({task.goal, result.finalSnapshot, std::nullopt, {}, 0});
        if (settled && settled->isComplete())
            co_return u"Already in the requested state. No changes needed."_s;
        throw ZindleError(u"No app action was verified. Describe the control or task you want Zindle to use."_s);
    }
    co_return u"Completed %1 %2 in %3."_s.arg(result.steps.size())
        .arg(plural(qsizetype(result.steps.size()), u"step"_s, u"steps"_s), result.application.name);
}

// Shows the request and suspends until answerCommandConfirmation sends a reply. Cancellation
// counts as a refusal and is not thrown on.
Task<bool> VoiceCommands::confirm(AppCommandConfirmationRequest request)
{
    try {
        co_await throwIfCancelled();
    } catch (const TaskCancelled&) {
        co_return false;
    }
    // Refuses a request still open, so its waiting task wakes up instead of being left without an
    // answer.
    answerCommandConfirmation(false); // at most one open confirmation
    // Shared, because answering clears the member while this coroutine still needs the channel.
    // The local copy also serves to tell this request from a newer one.
    const auto channel = std::make_shared<Channel<bool>>();
    openConfirmation_ = channel;
    commandConfirmation = request;
    if (services_.showSection)
        services_.showSection(u"Overview"_s);
    try {
        // A channel closed without a value counts as a refusal.
        co_return (co_await channel->receive()).value_or(false);
    } catch (const TaskCancelled&) {
        // Only this request's own confirmation is answered, never a newer one.
        if (openConfirmation_ == channel)
            answerCommandConfirmation(false);
        co_return false;
    }
}

void VoiceCommands::answerCommandConfirmation(bool approved)
{
    // Clears the member before sending, so a second call, or one made while the reply is being
    // delivered, finds nothing left to answer.
    const auto channel = std::exchange(openConfirmation_, nullptr);
    commandConfirmation = std::nullopt;
    if (channel) {
        channel->send(approved);
        channel->close();
    }
}

// Sorts an error for the latency record by throwing it again, so the pointer must not be null. Low
// confidence is counted with no match, since in both cases no action was settled on. Local errors
// and the remaining cloud cases count as plain errors.
CommandLatencyOutcome VoiceCommands::failureOutcome(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TaskCancelled&) {
        return CommandLatencyOutcome::cancelled;
    } catch (const CloudError& cloud) {
        switch (cloud.errorCase()) {
        case CloudError::Case::timeout:
            return CommandLatencyOutcome::timeout;
        case CloudError::Case::noMatch:
        case CloudError::Case::lowConfidence:
            return CommandLatencyOutcome::noMatch;
        default:
            return CommandLatencyOutcome::error;
        }
    } catch (...) {
        return CommandLatencyOutcome::error;
    }
}

} // namespace zindle
