#pragma once
// One call to a desktop portal method that answers later, through a Request object: the call carries a handle token
// of ours, so the Request's path is known before the call goes out and its Response cannot be missed. Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace zindle {

namespace Portal {
inline constexpr auto service = "org.freedesktop.portal.Desktop";
inline constexpr auto path = "/org/freedesktop/portal/desktop";
// The Response code of a call that failed before the portal answered.
inline constexpr uint failed = 2;
} // namespace Portal

class PortalRequest final : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(uint response, const QVariantMap& results)>;

    // Calls `method` of `interface` with `arguments` followed by `options` (the handle token added), and `done`
    // with the Response's code (0 is success) and results, unless `context` has gone by then.
    static void start(const QDBusConnection& bus, const QString& interface, const QString& method,
        QVariantList arguments, QVariantMap options, QObject* context, Done done);

private Q_SLOTS:
    void respond(uint response, const QVariantMap& results);

private:
    PortalRequest(const QDBusConnection& bus, QObject* context, Done done);
    void finish(uint response, const QVariantMap& results);

    QDBusConnection bus_;
    QString path_;
    Done done_;
};

} // namespace zindle
