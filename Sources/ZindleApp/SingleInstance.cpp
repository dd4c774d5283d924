#include "SingleInstance.h"

#include "Storage/AppPaths.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zindle {

namespace {

constexpr QByteArrayView showRequest = "show\n";

QString runtimeFolder()
{
    // Without XDG_RUNTIME_DIR, Qt names a private folder of its own under the temporary folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

} // namespace

SingleInstance::SingleInstance(const QString& name)
    : lockPath_(runtimeFolder() + u'/' + name + QStringLiteral(".lock")),
      socketPath_(runtimeFolder() + u'/' + name + QStringLiteral(".socket"))
{
    // Only this user may ask the running instance for anything.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->canReadLine() && socket->readLine() == showRequest.toByteArray())
                    Q_EMIT showRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance()
{
    if (lockFile_ >= 0)
        ::close(lockFile_);
}

bool SingleInstance::claim()
{
    lockFile_ = ::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // Without a lock file the folder is not ours to use; running twice is then the lesser harm than not running.
    if (lockFile_ < 0)
        return true;
    if (::flock(lockFile_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFile_);
        lockFile_ = -1;
        askRunningInstance();
        return false;
    }
    listen();
    return true;
}

void SingleInstance::askRunningInstance()
{
    // This process has nothing else to do yet, so it may wait here, briefly, before it exits.
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(2000))
        return;
    socket.write(showRequest.data(), showRequest.size());
    socket.waitForBytesWritten(2000);
    socket.waitForDisconnected(2000);
}

void SingleInstance::listen()
{
    // The lock is ours, so a socket file left there belongs to an instance that has ended.
    QLocalServer::removeServer(socketPath_);
    server_.listen(socketPath_);
}

} // namespace zindle
