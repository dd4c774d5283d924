// Voice commands as the controller offers them: the file dump and the command latency samples it keeps, and the
// command router, which the finishing task of a command session hands its words to. The router's state (what
// understood the command, the app it works in, the confirmation it waits for) is the controller's to show.

#include "AppStore/AppStore.h"

#include "AppStore/AccountLink.h"
#include "AppStore/CommandServices.h"
#include "Cleanup/Cloud/CloudBackend.h"
#include "Commands/Cloud/VoiceCommands.h"
#include "Commands/Files/FileDumpStore.h"
#include "Core/ZindleError.h"
#include "Platform/Desktop.h"

using namespace Qt::StringLiterals;

namespace zindle {

namespace {

const QString commandsUnavailable = u"Voice commands are unavailable in this build."_s;

// The backend's command functions, through the signed-in account's client.
Task<QByteArray> commandCall(AccountLink* account, QString path, QJsonObject body)
{
    const std::shared_ptr<CloudBackend> backend = account->cloudBackend();
    if (!backend)
        throw ZindleError(u"Qarv command understanding is temporarily unavailable. Try an exact command."_s);
    co_return co_await backend->authorizedPost(u"functions/v1/zindle-api/"_s + path, std::move(body));
}

} // namespace

void AppStore::makeCommands()
{
    commandLatencies_ = std::make_unique<CommandLatencyStore>(services_.settings);
    const CommandServices* services = services_.commands;
    if (!services)
        return;
    fileDump_ = std::make_unique<FileDumpStore>(services_.settings, services->device.files, true);
    commands_ = std::make_unique<VoiceCommands>(VoiceCommands::Services{
        .device = services->device,
        .apps = *services_.desktop.apps,
        .fileDump = fileDump_.get(),
        .cloud = [account = &services_.account](
                     QString path, QJsonObject body) { return commandCall(account, std::move(path), std::move(body)); },
        .qarvReady = [account = &services_.account] { return account->qarvReady(); },
        .makeDriver = services->makeDriver,
        .commandApplication = [this] { return lastExternalApplication_; },
        .showSection =
            [this](QString page) {
                section = std::move(page);
                showWindow();
            },
    });
    commands_->lastCommandInterpreter.observe(this, [this](const QString& value) { lastCommandInterpreter = value; });
    commands_->commandTargetName.observe(this, [this](const QString& value) { commandTargetName = value; });
}

Task<CommandTask> AppStore::resolveDeviceCommand(QString transcript, bool qarvEnabled, CommandRouteReport onRoute)
{
    if (!commands_)
        throw ZindleError(commandsUnavailable);
    co_return co_await commands_->resolve(std::move(transcript), qarvEnabled, std::move(onRoute));
}

Task<QString> AppStore::executeCommandTask(
    CommandTask task, DeviceCommandContext context, bool qarvEnabled, bool typed, CommandRouteReport onRoute)
{
    if (!commands_)
        throw ZindleError(commandsUnavailable);
    co_return co_await commands_->execute(std::move(task), std::move(context), qarvEnabled, typed, std::move(onRoute));
}

void AppStore::answerCommandConfirmation(bool approved)
{
    if (commands_)
        commands_->answerCommandConfirmation(approved);
}

CommandLatencyOutcome AppStore::commandFailureOutcome(std::exception_ptr error)
{
    return VoiceCommands::failureOutcome(std::move(error));
}

void AppStore::recordCommandLatency(CommandLatencySample sample)
{
    lastCommandLatency = sample.statusLine();
    commandLatencies_->append(std::move(sample));
}

} // namespace zindle
