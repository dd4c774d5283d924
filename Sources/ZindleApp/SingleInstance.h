#pragma once
// One Zindle per user and build: two writers of the notes file would lose notes. The first start holds a lock on a
// file in the user's runtime folder for the life of the process, and listens on a local socket beside it; a later
// start finds the lock taken, asks the first one through the socket to show its window, and exits. The kernel
// drops the lock with the process, so a crash leaves nothing to clean up. Main thread.

#include <QLocalServer>
#include <QObject>

namespace zindle {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `name` tells builds apart: a development build runs beside an installed one.
    explicit SingleInstance(const QString& name);
    ~SingleInstance() override;

    // True when this process is now the one instance. Otherwise it has asked the running one to show its window.
    bool claim();

Q_SIGNALS:
    // A later start asked for the window.
    void showRequested();

private:
    void askRunningInstance();
    void listen();

    QString lockPath_;
    QString socketPath_;
    int lockFile_ = -1;
    QLocalServer server_;
};

} // namespace zindle
