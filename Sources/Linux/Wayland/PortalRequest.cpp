/*
 * Sends one portal call and reports its outcome once. A heap object, child of the caller's
 * context, subscribes to the Response signal, then makes the call. A failed call and the signal
 * both end in `finish`, which runs the callback and schedules the object's deletion; if the
 * context is destroyed first, the object goes with it and the callback never runs.
 */
#include "Linux/Wayland/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zindle {
namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString nextToken()
{
    // Counts across all connections, so no two calls in this process share a token, and so a
    // Request path.
    static quint64 count = 0;
    return QStringLiteral("zindle%1").arg(++count);
}

// The path the portal gives the Request of a call with `token`: the caller's unique name, without its colon and with
// its dots as underscores, then the token.
QString requestPath(const QDBusConnection& bus, const QString& token)
{
    // For example, ":1.42" with token "zindle3" gives a path ending in "/1_42/zindle3".
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

} // namespace

PortalRequest::PortalRequest(const QDBusConnection& bus, QObject* context, Done done)
    : QObject(context), bus_(bus), done_(std::move(done))
{}

void PortalRequest::start(const QDBusConnection& bus, const QString& interface, const QString& method,
    QVariantList arguments, QVariantMap options, QObject* context, Done done)
{
    auto* request = new PortalRequest(bus, context, std::move(done));
    const QString token = nextToken();
    request->path_ = requestPath(bus, token);
    options.insert(QStringLiteral("handle_token"), token);
    request->bus_.connect(QString::fromLatin1(Portal::service), request->path_, requestInterface,
        QStringLiteral("Response"), request, SLOT(respond(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(Portal::service), QString::fromLatin1(Portal::path), interface, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(request->bus_.asyncCall(call), request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // A reply without error only means that the portal took the call; the outcome still comes
        // by Response.
        if (call->isError())
            request->finish(Portal::failed, {});
    });
}

void PortalRequest::respond(uint response, const QVariantMap& results)
{
    finish(response, results);
}

void PortalRequest::finish(uint response, const QVariantMap& results)
{
    // Deletion is deferred, so a second outcome can still arrive here; the emptied callback marks
    // it as done.
    if (!done_)
        return;
    bus_.disconnect(QString::fromLatin1(Portal::service), path_, requestInterface, QStringLiteral("Response"), this,
        SLOT(respond(uint, QVariantMap)));
    // Moved to a local because the callback may destroy the context, and this object with it; no
    // member is touched afterwards.
    const Done done = std::exchange(done_, nullptr);
    deleteLater();
    done(response, results);
}

} // namespace zindle
