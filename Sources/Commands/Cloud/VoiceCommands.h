#pragma once
// A voice command from its recognised words to the sentence that says what happened. resolve() turns the words
// into one CommandTask, trying the local grammars in a fixed order (files, device actions, app control) before the
// cloud assistant, which is asked only for a file request the grammar cannot read or, with natural commands on,
// last of all. execute() runs the file workflow, the device action, or app control in the named or remembered
// app, asking the user before a step that sends, deletes or buys. The controller owns one and shows its state.
// Main thread.

#include "Commands/AppControl/AppCommandModel.h"
#include "Commands/Cloud/VeraZoduCommandClient.h"
#include "Commands/Device/CommandLatency.h"
#include "Commands/Device/DeviceActionExecutor.h"
#include "Core/Published.h"
#include "Platform/RunningApps.h"

#include <QObject>

namespace zindle {

class FileDumpStore;
template <class T>
class Channel;

// "Open Firefox and then search for flights": the app as named, and what to do there.
struct AppCommandDestination
{
    QString applicationName;
    QString instruction;

    static std::optional<AppCommandDestination> parse(const QString& transcript);
    bool operator==(const AppCommandDestination&) const = default;
};

class VoiceCommands : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        DeviceServices device;
        RunningApps& apps;
        FileDumpStore* fileDump = nullptr;
        VeraZoduCommandClient::Call cloud; // the backend's command functions
        std::function<bool()> qarvReady; // the account's assistant is ready
        std::function<std::unique_ptr<AppCommandAXDriver>()> makeDriver;
        std::function<std::optional<RunningApp>()> commandApplication; // the app controlled when none is named
        std::function<void(QString section)> showSection; // brings the main window forward on that page
    };
    using RouteReport = std::function<void(CommandLatencyRoute)>;

    static constexpr double cloudTimeout = 8;
    static constexpr double confidenceThreshold = 0.7;
    static constexpr int focusWaits = 15;
    static constexpr auto focusPause = std::chrono::milliseconds(50);

    explicit VoiceCommands(Services services);

    Published<QString> lastCommandInterpreter;
    Published<QString> commandTargetName;
    Published<std::optional<AppCommandConfirmationRequest>> commandConfirmation;

    Task<CommandTask> resolve(QString transcript, bool qarvEnabled, RouteReport onRoute);
    Task<QString> execute(
        CommandTask task, DeviceCommandContext context, bool qarvEnabled, bool typed, RouteReport onRoute);
    // The user's answer to the open confirmation; without one it only clears the published request.
    void answerCommandConfirmation(bool approved);

    // The latency outcome of a failed command.
    static CommandLatencyOutcome failureOutcome(std::exception_ptr error);

private:
    Task<QString> executeApp(AppCommandTask task, bool qarvEnabled, RouteReport onRoute);
    Task<CommandTask> resolveInCloud(QString transcript, std::vector<DeviceApplication> installed);
    Task<bool> confirm(AppCommandConfirmationRequest request);
    // Waits until `matches` holds for the frontmost app; the app, or nothing after the last wait.
    Task<std::optional<RunningApp>> waitForFront(std::function<bool(const RunningApp&)> matches);
    void checkReadiness(bool qarvEnabled) const;
    VeraZoduCommandClient client() const { return {cloudTimeout, services_.cloud}; }

    Services services_;
    std::shared_ptr<Channel<bool>> openConfirmation_;
};

} // namespace zindle
