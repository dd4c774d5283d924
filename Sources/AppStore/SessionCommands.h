#pragma once
// SessionCommands: what the finishing task of a command session asks of voice commands: to resolve its words and
// carry the task out, answer an open confirmation, keep the latency sample and show what was heard. Main thread
// only.

#include "Commands/Device/CommandLatency.h"
#include "Commands/Device/CommandTask.h"
#include "Support/Async/Task.h"

#include <QString>

#include <functional>

namespace zindle {

class SessionCommands
{
public:
    virtual ~SessionCommands() = default;
    using RouteReport = std::function<void(CommandLatencyRoute)>;
    // The words of a command session become one task, which is then carried out; both throw the sentence to show.
    virtual Task<CommandTask> resolve(QString transcript, bool qarvEnabled, RouteReport onRoute) = 0;
    virtual Task<QString> execute(
        CommandTask task, DeviceCommandContext context, bool qarvEnabled, bool typed, RouteReport onRoute) = 0;
    virtual void answerConfirmation(bool approved) = 0;
    virtual void recordLatency(CommandLatencySample sample) = 0;
    // The words a command session heard, and the sentence it ended with.
    virtual void heardCommand(const QString& words) = 0;
    virtual void commandEnded(const QString& sentence) = 0;

protected:
    SessionCommands() = default;
};

} // namespace zindle
