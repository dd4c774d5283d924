#include "FakeBusServices.h"

#include "RunLoop.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace zindle::testing {
namespace {

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// Tells a BlueZ client which objects exist: one adapter with an empty property map, or nothing at
// all. The path must match the one where FakeBluetoothAdapter registers itself.
class ObjectManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.ObjectManager")
public:
    explicit ObjectManager(bool withAdapter) : withAdapter_(withAdapter) {}

public Q_SLOTS:
    ManagedObjects GetManagedObjects()
    {
        ManagedObjects objects;
        if (withAdapter_)
            objects[QDBusObjectPath(QStringLiteral("/org/bluez/hci0"))][QStringLiteral("org.bluez.Adapter1")] = {};
        return objects;
    }

private:
    bool withAdapter_;
};

using Served = std::pair<QString, QObject*>;

// Takes each served object off `connection`, cuts the links that Qt made to it, and then closes the connection. The
// bus's own thread finishes closing the connection once its last handle goes, and there it would still reach every
// object registered on it or connected to it, while that object is going on the main thread.
void stopServing(QDBusConnection& connection, std::initializer_list<Served> served)
{
    for (const auto& [path, object] : served) {
        connection.unregisterObject(path);
        QObject::disconnect(object, nullptr, nullptr, nullptr);
    }
    // This also frees the name. Qt returns the existing connection for a name still in use, so a
    // later service of the same name would otherwise get the old one.
    QDBusConnection::disconnectFromBus(connection.name());
}

} // namespace

PrivateBus::PrivateBus()
{
    // Without forking, the daemon stays the child that `daemon_` watches and kills. It prints its
    // address to standard output.
    daemon_.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    // A read may bring only part of the address, so the pieces are joined until the newline shows
    // that it is complete. A daemon that ends early, or never started, ends the wait too.
    runUntil([this] {
        address_ += QString::fromUtf8(daemon_.readAllStandardOutput());
        return address_.contains(u'\n') || daemon_.state() == QProcess::NotRunning;
    });
    address_ = address_.trimmed();
}

PrivateBus::~PrivateBus()
{
    daemon_.kill();
    daemon_.waitForFinished();
}

QDBusConnection PrivateBus::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(address_, name);
}

// Every player exports the same object path, so each needs a connection of its own; the name keeps
// them apart, as "player-one" and "player-two".
FakeMediaPlayer::FakeMediaPlayer(const PrivateBus& bus, const QString& name)
    : connection_(bus.connect(QStringLiteral("player-") + name))
{
    connection_.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), this,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    connection_.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + name);
}

FakeMediaPlayer::~FakeMediaPlayer()
{
    stopServing(connection_, {{QStringLiteral("/org/mpris/MediaPlayer2"), this}});
}

FakeBluetoothAdapter::FakeBluetoothAdapter(const PrivateBus& bus, bool withAdapter)
    : connection_(bus.connect(QStringLiteral("bluez"))), manager_(std::make_unique<ObjectManager>(withAdapter))
{
    // Qt can send these nested maps over D-Bus only once their types are registered, so this comes
    // before the object that returns them.
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    connection_.registerObject(QStringLiteral("/"), manager_.get(), QDBusConnection::ExportAllSlots);
    // Without an adapter the service still appears on the bus, but its object list is empty.
    if (withAdapter) {
        connection_.registerObject(QStringLiteral("/org/bluez/hci0"), this,
            QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots);
    }
    connection_.registerService(QStringLiteral("org.bluez"));
}

FakeBluetoothAdapter::~FakeBluetoothAdapter()
{
    // Without an adapter the second path was not registered, and taking it off changes nothing.
    stopServing(connection_, {{QStringLiteral("/"), manager_.get()}, {QStringLiteral("/org/bluez/hci0"), this}});
}

FakeAccessibilityBusLauncher::FakeAccessibilityBusLauncher(const PrivateBus& bus)
    : connection_(bus.connect(QStringLiteral("a11y-launcher")))
{
    connection_.registerObject(QStringLiteral("/org/a11y/bus"), this, QDBusConnection::ExportAllProperties);
    connection_.registerService(QStringLiteral("org.a11y.Bus"));
}

FakeAccessibilityBusLauncher::~FakeAccessibilityBusLauncher()
{
    stopServing(connection_, {{QStringLiteral("/org/a11y/bus"), this}});
}

// A request that is ignored or changes nothing sends no signal.
void FakeAccessibilityBusLauncher::setIsEnabled(bool on)
{
    if (!followsRequests || on == enabled)
        return;
    // Set before the signal goes out, so a client that reads the property on hearing it gets the
    // new value.
    enabled = on;
    // As the launcher does, and as Qt's property export does not.
    QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the changed values and the names of properties
    // invalidated without a value, here none.
    changed << QStringLiteral("org.a11y.Status") << QVariantMap{{QStringLiteral("IsEnabled"), on}} << QStringList();
    connection_.send(changed);
}

} // namespace zindle::testing

#include "FakeBusServices.moc"
