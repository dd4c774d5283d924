/*
 * Copies files into the session's folder, traces a process's ancestry through /proc and stores a
 * portal permission over D-Bus, each function independent of the others.
 */
#include "Desktop/SessionRoot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>

namespace zindle::testing {

QString copyIntoSession(const QString& file)
{
    const QString copy = qEnvironmentVariable("DESKTOP_DIR") + u'/' + QFileInfo(file).fileName();
    // QFile::copy does not overwrite, so an earlier copy of that name has to go first.
    QFile::remove(copy);
    QFile::copy(file, copy);
    return copy;
}

bool isProcess(const QProcess& process, qint64 pid)
{
    // Climbs from parent to parent; a process that is not running has id 0, which never matches
    // here.
    for (qint64 at = pid; at > 1;) {
        if (at == process.processId())
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(at));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The name in parentheses may itself hold spaces or parentheses, so the last one counts:
        // in "42 (a b) S 7 1", four characters past it starts the parent's id, 7.
        at = line.mid(line.lastIndexOf(')') + 4).split(' ').value(0).toLongLong();
    }
    return false;
}

void grantRemoteDesktopOnPlasma()
{
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP") != QLatin1String("KDE"))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("SetPermission"));
    // The true lets the store create the table if it does not exist yet.
    call.setArguments({QStringLiteral("kde-authorized"), true, QStringLiteral("remote-desktop"), QString(),
        QStringList{QStringLiteral("yes")}});
    QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

} // namespace zindle::testing
