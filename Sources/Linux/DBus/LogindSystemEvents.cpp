/*
 * Translates logind's one sleep signal and Qt's reachability changes into the signals of
 * SystemEvents. The constructor makes both connections, and nothing is polled.
 */
#include "Linux/DBus/LogindSystemEvents.h"

#include <QDBusConnection>
#include <QNetworkInformation>

namespace zindle {

LogindSystemEvents::LogindSystemEvents()
{
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    // If no back end loads, nothing is connected and networkAvailable() keeps answering true.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this] { Q_EMIT networkChanged(networkAvailable()); });
    }
}

bool LogindSystemEvents::networkAvailable() const
{
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (!information)
        return true;
    // Unknown counts as available, so a back end that can't tell does not block network use.
    // Local, which reaches only nearby devices, counts as offline.
    switch (information->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return false;
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    return true;
}

void LogindSystemEvents::prepareForSleep(bool starting)
{
    // logind sends true before the machine sleeps and false after it resumes.
    if (starting)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}

} // namespace zindle
