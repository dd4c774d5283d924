#pragma once
// A private D-Bus daemon of the test's own, and small stand-ins for the services that device commands reach on
// it: an MPRIS media player, a BlueZ adapter and the accessibility bus's launcher. Each stand-in is served on a
// connection of its own, so the code under test calls it over the bus as it would call the real one. Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QVariantMap>

namespace zindle::testing {

class PrivateBus
{
public:
    PrivateBus(); // starts the daemon and waits for its address
    ~PrivateBus();

    // A new connection to the bus under `name`.
    QDBusConnection connect(const QString& name) const;
    bool isRunning() const { return !address_.isEmpty(); }

private:
    QProcess daemon_;
    QString address_;
};

class FakeMediaPlayer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus MEMBER playbackStatus)
public:
    // Serves the player as org.mpris.MediaPlayer2.`name` on its own connection to `bus`.
    FakeMediaPlayer(const PrivateBus& bus, const QString& name);
    ~FakeMediaPlayer() override;

    QString playbackStatus = QStringLiteral("Paused");
    QStringList received;

public Q_SLOTS:
    void PlayPause() { received.append(QStringLiteral("PlayPause")); }
    void Next() { received.append(QStringLiteral("Next")); }
    void Previous() { received.append(QStringLiteral("Previous")); }

private:
    QDBusConnection connection_;
};

class FakeBluetoothAdapter : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.Adapter1")
    Q_PROPERTY(bool Powered READ powered WRITE setPowered)
public:
    // Serves org.bluez with one adapter, /org/bluez/hci0, or with none.
    FakeBluetoothAdapter(const PrivateBus& bus, bool withAdapter = true);
    ~FakeBluetoothAdapter() override;

    bool powered() const { return isPowered; }
    void setPowered(bool on) { isPowered = followsRequests ? on : isPowered; }

    bool isPowered = false;
    bool followsRequests = true;

private:
    QDBusConnection connection_;
    std::unique_ptr<QObject> manager_;
};

class FakeAccessibilityBusLauncher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled WRITE setIsEnabled)
public:
    // Serves org.a11y.Bus with its switch, /org/a11y/bus, off.
    explicit FakeAccessibilityBusLauncher(const PrivateBus& bus);
    ~FakeAccessibilityBusLauncher() override;

    bool isEnabled() const { return enabled; }
    // A request over the bus; another program's, or the app's.
    void setIsEnabled(bool on);

    bool enabled = false;
    bool followsRequests = true;

private:
    QDBusConnection connection_;
};

} // namespace zindle::testing
