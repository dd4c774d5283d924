#pragma once
// CommandRouting: voice commands as the controller offers them. It owns the file dump, the command latency samples
// and the command router, which the finishing task of a command session hands its words to, and publishes the
// router's state: what understood the last command, the app it works in, what it was and how it ended. No shortcut
// starts a command session. Main thread only.

#include "AppStore/SessionCommands.h"
#include "Commands/Device/CommandLatency.h"
#include "Commands/Device/CommandTask.h"
#include "Core/Published.h"
#include "Platform/RunningApps.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class AccountLink;
class CommandLatencyStore;
class FileDumpStore;
class SettingsFile;
class VoiceCommands;
struct CommandServices;

class CommandRouting final : public SessionCommands
{
public:
    struct Services
    {
        SettingsFile& settings;
        RunningApps& apps;
        AccountLink& account;
        // Without them no file dump is kept and every command says that commands are unavailable.
        const CommandServices* commands = nullptr;
        // Brings the main window forward on that page.
        std::function<void(QString section)> showSection;
    };

    // The router's observers are tied to `context`, which lives at least as long as this.
    CommandRouting(const QObject* context, Services services);
    ~CommandRouting() override;
    CommandRouting(const CommandRouting&) = delete;
    CommandRouting& operator=(const CommandRouting&) = delete;

    Published<QString> lastDeviceCommand;
    Published<QString> lastDeviceActionResult;
    Published<QString> lastCommandInterpreter;
    Published<QString> commandTargetName;
    Published<bool> checkingQarv{false};
    Published<QString> lastCommandLatency;

    // The session's recognised words become one task, which is then carried out; both throw the sentence to show.
    Task<CommandTask> resolve(QString transcript, bool qarvEnabled, RouteReport onRoute) override;
    Task<QString> execute(
        CommandTask task, DeviceCommandContext context, bool qarvEnabled, bool typed, RouteReport onRoute) override;
    // Answers the open app-control confirmation; nothing happens when none is open.
    void answerConfirmation(bool approved) override;
    // The latency outcome recorded for a failed command.
    static CommandLatencyOutcome failureOutcome(std::exception_ptr error);
    // Keeps the sample, newest first, and shows its line in lastCommandLatency.
    void recordLatency(CommandLatencySample sample) override;
    // A command session heard its words, which clears the last one's result, or ended with a sentence.
    void heardCommand(const QString& words) override
    {
        lastDeviceCommand = words;
        lastDeviceActionResult = QString();
    }
    void commandEnded(const QString& sentence) override { lastDeviceActionResult = sentence; }
    // The last app in front that is not this one, which a command controls when it names none; while no session
    // runs, its name is the command target shown.
    void rememberApplication(const std::optional<RunningApp>& app, bool sessionActive);

    // Absent without the program's command services.
    FileDumpStore* fileDump() const { return fileDump_.get(); }
    const CommandLatencyStore& latencies() const { return *latencies_; }

private:
    Services services_;
    std::unique_ptr<CommandLatencyStore> latencies_;
    std::unique_ptr<FileDumpStore> fileDump_;
    std::unique_ptr<VoiceCommands> router_;
    std::optional<RunningApp> lastExternalApplication_;
};

} // namespace zindle
