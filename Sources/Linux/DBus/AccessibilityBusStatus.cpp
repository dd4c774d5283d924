/*
 * Keeps a cached copy of the switch, so that isEnabled() needs no call. The constructor subscribes
 * and reads once; after that both the bus's signal and enable() bring their value to update(),
 * which stores it and announces a difference.
 */
#include "Linux/DBus/AccessibilityBusStatus.h"

#include "Linux/DBus/DBusCalls.h"

#include <QDBusArgument>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

const QString service = u"org.a11y.Bus"_s;
const QString path = u"/org/a11y/bus"_s;
const QString statusInterface = u"org.a11y.Status"_s;
const QString properties = u"org.freedesktop.DBus.Properties"_s;
const QString enabledProperty = u"IsEnabled"_s;

} // namespace

AccessibilityBusStatus::AccessibilityBusStatus(QDBusConnection bus) : bus_(std::move(bus))
{
    if (!bus_.isConnected())
        return;
    // Subscribed before the read, so that a change falling between the two still arrives as a
    // signal.
    bus_.connect(service, path, properties, u"PropertiesChanged"_s, this, SLOT(propertiesChanged(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, properties, u"Get"_s);
    call << statusInterface << enabledProperty;
    // A short wait, once: the bus launcher answers in milliseconds or is not there at all.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 500);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        enabled_ = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

Task<bool> AccessibilityBusStatus::enable()
{
    if (!bus_.isConnected())
        co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, properties, u"Set"_s);
    call << statusInterface << enabledProperty << QVariant::fromValue(QDBusVariant(true));
    co_await awaitDBusCall(bus_, call);
    // Read back rather than trust the reply: a launcher may accept the call and keep the bus off.
    const QVariant now = co_await readDBusProperty(bus_, service, path, statusInterface, enabledProperty);
    // A failed read counts as off, even if the cached value was on.
    update(now.isValid() && now.toBool());
    co_return enabled_;
}

void AccessibilityBusStatus::propertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal covers all interfaces of the object; its first argument names the one that
    // changed, and the second maps property names to new values.
    if (arguments.size() < 2 || arguments[0].toString() != statusInterface)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1].value<QDBusArgument>());
    if (changed.contains(enabledProperty))
        update(changed.value(enabledProperty).toBool());
}

void AccessibilityBusStatus::update(bool enabled)
{
    // After enable() the same change can arrive twice, by the read and by the signal; the second
    // finds no difference and stays silent.
    if (enabled == enabled_)
        return;
    // Stored before the signal, so that a listener calling isEnabled() sees the new value.
    enabled_ = enabled;
    Q_EMIT changed();
}

} // namespace zindle
