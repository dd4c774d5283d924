/*
 * Turns a pending D-Bus call into something a task can await, and builds the property read on top
 * of it. Arguments are taken by value, because the coroutine may outlive the caller's own
 * variables while it is suspended.
 */
#include "Linux/DBus/DBusCalls.h"

#include "Support/Async/Signal.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <memory>

using namespace Qt::StringLiterals;

namespace zindle {

Task<QDBusMessage> awaitDBusCall(QDBusConnection connection, QDBusMessage call, int timeoutMs)
{
    const auto watcher = std::make_unique<QDBusPendingCallWatcher>(connection.asyncCall(call, timeoutMs));
    // A call that has already finished skips the wait.
    if (!watcher->isFinished())
        co_await nextSignal(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return watcher->reply();
}

Task<QVariant> readDBusProperty(
    QDBusConnection connection, QString service, QString path, QString interface, QString property)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << interface << property;
    const QDBusMessage reply = co_await awaitDBusCall(connection, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return QVariant();
    // Get returns the value inside a variant, which is removed here.
    co_return reply.arguments().front().value<QDBusVariant>().variant();
}

} // namespace zindle
