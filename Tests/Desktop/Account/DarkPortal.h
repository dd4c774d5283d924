#pragma once
// The desktop portal's settings as a dark desktop answers them, served on the session bus so that a program
// started after it draws in the dark. Only the colour scheme is answered. Main thread; the test's loop must run for
// it to answer.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>

namespace zindle::testing {

class DarkPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    DarkPortal()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        served_ = bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
            bus.registerObject(
                QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
    }
    ~DarkPortal() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    bool served() const { return served_; }

public Q_SLOTS:
    // 1 is "prefer dark"; every other setting is left to the program's default.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1))));
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("No such setting"));
        return {};
    }

private:
    bool served_ = false;
};

} // namespace zindle::testing
