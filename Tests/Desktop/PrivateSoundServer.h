#pragma once
// A sound server of the test's own, laid out as the desktop's (speakers, and a microphone "vmic" that plays what
// goes into "mic"), on a socket in a folder of the test: it can be killed and started again at the same address,
// as a user's server is when it crashes or restarts. Main thread.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zindle::testing {

class PrivateSoundServer
{
public:
    explicit PrivateSoundServer(const QString& folder);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Starts the server and waits until it answers with its microphone the default source.
    bool start();
    // Ends it at once, as a crash does.
    void kill();
    // What PULSE_SERVER names it by.
    QString address() const { return QStringLiteral("unix:") + socket_; }
    // Runs pactl against this server.
    bool control(const QStringList& arguments) const;

private:
    QString folder_;
    QString socket_;
    QProcess process_;
};

} // namespace zindle::testing
