#include "Linux/DBus/FileManagerReveal.h"

#include "Linux/DBus/DBusCalls.h"
#include "Support/Async/Spawn.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zindle {

namespace {

Task<void> reveal(QString path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
        u"/org/freedesktop/FileManager1"_s, u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The bus starts an activatable file manager for the call, which can take a few seconds the first time.
    const QDBusMessage reply = co_await awaitDBusCall(QDBusConnection::sessionBus(), call, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void revealInFileManager(const QString& path)
{
    spawn(reveal(path));
}

} // namespace zindle
