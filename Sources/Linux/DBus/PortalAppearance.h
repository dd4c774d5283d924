#pragma once
// Appearance from the desktop's settings portal (org.freedesktop.portal.Settings): the colour scheme, GNOME's
// animation switch for less motion, and its high-contrast switch for less transparency. Without a portal, dark
// follows the application palette and both wishes are off. Main thread.

#include "Platform/Appearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QVariant>

namespace zindle {

class PortalAppearance final : public Appearance
{
    Q_OBJECT
public:
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus());

    bool prefersDark() const override;
    bool reducesMotion() const override { return reducesMotion_; }
    bool reducesTransparency() const override { return reducesTransparency_; }

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::optional<QVariant> read(const QString& group, const QString& key) const;
    void apply(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection bus_;
    std::optional<bool> portalDark_;
    bool reducesMotion_ = false;
    bool reducesTransparency_ = false;
};

} // namespace zindle
