#include "Linux/DBus/PortalAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QPalette>

namespace zindle {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString accessibilityGroup = QStringLiteral("org.gnome.desktop.a11y.interface");

// The portal wraps each value in a variant of its own; unwrap every layer.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalAppearance::PortalAppearance(QDBusConnection bus) : bus_(std::move(bus))
{
    for (const auto& [group, key] : {std::pair{appearanceGroup, QStringLiteral("color-scheme")},
             std::pair{interfaceGroup, QStringLiteral("enable-animations")},
             std::pair{accessibilityGroup, QStringLiteral("high-contrast")}}) {
        if (auto value = read(group, key))
            apply(group, key, *value);
    }
    // Qt finds the slot's argument types by name, and QDBusVariant has one only once registered: without a portal
    // to read from at start, nothing else here registers it, and changes made later would never be heard.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(settingChanged(QString, QString, QDBusVariant)));
}

bool PortalAppearance::prefersDark() const
{
    if (portalDark_)
        return *portalDark_;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

std::optional<QVariant> PortalAppearance::read(const QString& group, const QString& key) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << group << key;
    // A short wait: the portal answers in milliseconds or is not there at all.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrapped(reply.arguments().constFirst());
}

void PortalAppearance::apply(const QString& group, const QString& key, const QVariant& value)
{
    if (group == appearanceGroup && key == QLatin1String("color-scheme")) {
        // 0 no preference, 1 dark, 2 light.
        const uint scheme = value.toUInt();
        portalDark_ = scheme == 0 ? std::nullopt : std::optional(scheme == 1);
    } else if (group == interfaceGroup && key == QLatin1String("enable-animations")) {
        reducesMotion_ = !value.toBool();
    } else if (group == accessibilityGroup && key == QLatin1String("high-contrast")) {
        reducesTransparency_ = value.toBool();
    }
}

void PortalAppearance::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    apply(group, key, unwrapped(value.variant()));
    Q_EMIT changed();
}

} // namespace zindle
