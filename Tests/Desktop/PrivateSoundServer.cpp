/*
 * Runs pulseaudio as a child process and steers it with pactl through a unix socket in the given
 * folder. The constructor settles the environment and the log once, so a start() after a kill()
 * comes up at the same socket path. start() reports success only when the server has obeyed both
 * pactl commands.
 */
#include "Desktop/PrivateSoundServer.h"

#include "Desktop/ZindleDesktop.h"
#include "Doubles/RunLoop.h"

#include <QProcessEnvironment>

using namespace std::chrono_literals;

namespace zindle::testing {

PrivateSoundServer::PrivateSoundServer(const QString& folder)
    : folder_(folder), socket_(folder + QStringLiteral("/pulse.sock"))
{
    // Its state and runtime files stay apart from the desktop's server, and it stays off the session bus, where the
    // desktop's server holds the name that a second one would need and without which it would not start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder_);
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), folder_);
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + folder_ + QStringLiteral("/no-bus"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(folder_ + QStringLiteral("/pulse.log"), QIODevice::Append);
}

PrivateSoundServer::~PrivateSoundServer()
{
    kill();
}

bool PrivateSoundServer::start()
{
    // With -n no default script is loaded, so the server has just the modules given by -L. Their
    // order counts: vmic is built on mic.monitor, which exists only once the mic sink is loaded.
    process_.start(QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_, QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=speakers norewinds=1"), QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=mic rate=48000 channels=1 norewinds=1"), QStringLiteral("-L"),
            QStringLiteral("module-remap-source source_name=vmic master=mic.monitor")});
    // A started process may not listen on its socket yet, so the first command is repeated for up
    // to 30 seconds; the second then needs one try.
    return process_.waitForStarted() &&
        runUntil([&] { return control({QStringLiteral("set-default-source"), QStringLiteral("vmic")}); }, 30s) &&
        control({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
}

void PrivateSoundServer::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    // QProcess refuses to start while its process still runs, so the end is awaited here.
    process_.waitForFinished();
}

bool PrivateSoundServer::control(const QStringList& arguments) const
{
    return ZindleDesktop::run(
        QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + arguments);
}

} // namespace zindle::testing
