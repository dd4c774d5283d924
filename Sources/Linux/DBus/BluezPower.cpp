/*
 * Looks the adapter up again for each request, so an adapter plugged in or removed between two
 * requests is noticed, then writes or reads its Powered property. Both public methods depend on
 * the three results of adapter(): nothing, an empty path, or a usable path.
 */
#include "Linux/DBus/BluezPower.h"

#include "Linux/DBus/DBusCalls.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

const QString bluez = u"org.bluez"_s;
const QString adapterInterface = u"org.bluez.Adapter1"_s;

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

} // namespace

Task<std::optional<QString>> BluezPower::adapter()
{
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    if (!bus_.isConnected())
        co_return std::nullopt;
    const QDBusMessage reply = co_await awaitDBusCall(bus_,
        QDBusMessage::createMethodCall(bluez, u"/"_s, u"org.freedesktop.DBus.ObjectManager"_s, u"GetManagedObjects"_s));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    const auto objects = qdbus_cast<ManagedObjects>(reply.arguments().front().value<QDBusArgument>());
    QStringList adapters;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        // BlueZ lists devices and other objects in the same reply; an adapter is known by its
        // interface.
        if (it.value().contains(adapterInterface))
            adapters.append(it.key().path());
    }
    // The lowest path wins whatever the order of the reply: of paths ending in hci1 and hci0, hci0
    // is taken. With an empty list, value(0) gives an empty string where front() would be
    // undefined.
    adapters.sort();
    co_return adapters.value(0); // empty: no adapter
}

Task<std::optional<BluetoothPower::Failure>> BluezPower::setPowered(bool on)
{
    const auto path = co_await adapter();
    if (!path)
        co_return Failure::noService;
    if (path->isEmpty())
        co_return Failure::noAdapter;
    QDBusMessage call = QDBusMessage::createMethodCall(bluez, *path, u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
    call << adapterInterface << u"Powered"_s << QVariant::fromValue(QDBusVariant(on));
    // Switching the radio gets 5 seconds, longer than the default of 2.
    const QDBusMessage reply = co_await awaitDBusCall(bus_, call, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    // A call that runs out of time ends with this error name; other errors count as a refusal.
    if (reply.errorName() == "org.freedesktop.DBus.Error.NoReply"_L1)
        co_return Failure::timedOut;
    co_return Failure::refused;
}

Task<std::optional<bool>> BluezPower::powered()
{
    const auto path = co_await adapter();
    if (!path || path->isEmpty())
        co_return std::nullopt;
    const QVariant value = co_await readDBusProperty(bus_, bluez, *path, adapterInterface, u"Powered"_s);
    // A failed read yields an invalid variant, which toBool() would turn into "off"; the type
    // check keeps unknown apart from off.
    if (value.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return value.toBool();
}

} // namespace zindle
