/*
 * Passes voice commands to a VoiceCommands router and republishes what it reports. A transcript
 * goes through resolve() to become a task, which execute() carries out; cloud calls go through the
 * account's backend. The router exists only when command services were supplied, so the entry
 * points check for it first. The last external application, remembered as apps come to the front,
 * is read by the router through a callback.
 */
#include "AppStore/CommandRouting.h"

#include "AppStore/AccountLink.h"
#include "AppStore/CommandServices.h"
#include "Cleanup/Cloud/CloudBackend.h"
#include "Commands/Cloud/VoiceCommands.h"
#include "Commands/Files/FileDumpStore.h"
#include "Core/ZindleError.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace zindle {

namespace {

const QString commandsUnavailable = u"Voice commands are unavailable in this build."_s;

// The backend's command functions, through the signed-in account's client.
Task<QByteArray> commandCall(AccountLink* account, QString path, QJsonObject body)
{
    // Asked for on each call, and the shared pointer keeps the backend alive across the await.
    const std::shared_ptr<CloudBackend> backend = account->cloudBackend();
    if (!backend)
        throw ZindleError(u"Qarv command understanding is temporarily unavailable. Try an exact command."_s);
    co_return co_await backend->authorizedPost(u"functions/v1/zindle-api/"_s + path, std::move(body));
}

} // namespace

// The latency store takes its settings from services_, which is declared first and already filled;
// the parameter has been moved from.
CommandRouting::CommandRouting(const QObject* context, Services services)
    : services_(std::move(services)), latencies_(std::make_unique<CommandLatencyStore>(services_.settings))
{
    const CommandServices* commands = services_.commands;
    if (!commands)
        return;
    // Made before the router, which holds a raw pointer to it. The header declares them in the
    // same order, so the router is destroyed first.
    fileDump_ = std::make_unique<FileDumpStore>(services_.settings, commands->device.files, true);
    router_ = std::make_unique<VoiceCommands>(VoiceCommands::Services{
        .device = commands->device,
        .apps = services_.apps,
        .fileDump = fileDump_.get(),
        .cloud = [account = &services_.account](
                     QString path, QJsonObject body) { return commandCall(account, std::move(path), std::move(body)); },
        .qarvReady = [account = &services_.account] { return account->qarvReady(); },
        .makeDriver = commands->makeDriver,
        .commandApplication = [this] { return lastExternalApplication_; },
        .showSection = services_.showSection,
    });
    // Copies the router's values into this object's own, which exist even without a router.
    router_->lastCommandInterpreter.observe(context, [this](const QString& value) { lastCommandInterpreter = value; });
    router_->commandTargetName.observe(context, [this](const QString& value) { commandTargetName = value; });
}

// Defined here, where the types the header only forward-declares are complete, as unique_ptr
// needs.
CommandRouting::~CommandRouting() = default;

Task<CommandTask> CommandRouting::resolve(QString transcript, bool qarvEnabled, RouteReport onRoute)
{
    if (!router_)
        throw ZindleError(commandsUnavailable);
    co_return co_await router_->resolve(std::move(transcript), qarvEnabled, std::move(onRoute));
}

Task<QString> CommandRouting::execute(
    CommandTask task, DeviceCommandContext context, bool qarvEnabled, bool typed, RouteReport onRoute)
{
    if (!router_)
        throw ZindleError(commandsUnavailable);
    co_return co_await router_->execute(std::move(task), std::move(context), qarvEnabled, typed, std::move(onRoute));
}

void CommandRouting::answerConfirmation(bool approved)
{
    if (router_)
        router_->answerCommandConfirmation(approved);
}

CommandLatencyOutcome CommandRouting::failureOutcome(std::exception_ptr error)
{
    return VoiceCommands::failureOutcome(std::move(error));
}

void CommandRouting::recordLatency(CommandLatencySample sample)
{
    // The line is taken before the sample is moved away.
    lastCommandLatency = sample.statusLine();
    latencies_->append(std::move(sample));
}

void CommandRouting::rememberApplication(const std::optional<RunningApp>& app, bool sessionActive)
{
    // Zindle's own windows and apps without a window are skipped, so the previous target stays.
    if (!app || app->pid == QCoreApplication::applicationPid() || app->window == 0)
        return;
    // Updated even during a session; only the shown name waits. An app with an empty name shows as
    // "Current app".
    lastExternalApplication_ = app;
    if (!sessionActive)
        commandTargetName = app->name.isEmpty() ? u"Current app"_s : app->name;
}

} // namespace zindle
