// The finishing task of a command session: its words go to the command router rather than into a text field. The
// stopwatch marks where understanding ends and the action starts, and the cloud model's usage is collected for the
// latency sample through the task-local record that the command client adds to.

#include "AppStore/DictationFinish.h"

#include "AppStore/CommandRouting.h"
#include "Commands/Device/CommandModelUsage.h"
#include "Support/Async/Failure.h"

namespace zindle {

Task<void> DictationFinish::runCommand(QString words)
{
    peers_.commands.heardCommand(words);
    const SessionCommands::RouteReport onRoute = [route = commandRoute_](
                                                     CommandLatencyRoute reported) { *route = reported; };
    try {
        const CommandTask task = co_await CommandModelUsage::current.bind(
            usage_, peers_.commands.resolve(words, snapshot_.qarvEnabled, onRoute));
        recorder_.interpretationFinishedAt = Clock::current().now();
        if (!current())
            co_return;
        state_.phase = SessionPhase::cleaning;
        recorder_.actionStartedAt = Clock::current().now();
        const QString sentence = co_await CommandModelUsage::current.bind(
            usage_, peers_.commands.execute(task, snapshot_.commandContext, snapshot_.qarvEnabled, false, onRoute));
        commandOutcome_ = CommandLatencyOutcome::success;
        if (!current())
            co_return;
        peers_.commands.commandEnded(sentence);
        state_.message = sentence;
        state_.overlayNotice = QStringLiteral("Done");
        state_.phase = SessionPhase::complete;
        session_.endOverlay(2, snapshot_.id);
    } catch (const TaskCancelled&) {
        commandOutcome_ = CommandLatencyOutcome::cancelled;
        throw;
    } catch (const std::exception&) {
        commandFailed(std::current_exception());
    }
}

void DictationFinish::commandFailed(std::exception_ptr error)
{
    commandOutcome_ = CommandRouting::failureOutcome(error);
    if (current())
        session_.fail(sentenceOf(error), snapshot_.id);
}

} // namespace zindle
