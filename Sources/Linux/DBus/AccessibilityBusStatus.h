#pragma once
// The accessibility bus's switch as at-spi publishes it: the property IsEnabled of org.a11y.Status on the session
// bus's org.a11y.Bus object. The value is read once at start and then followed through PropertiesChanged, so
// reading it costs nothing. Main thread.

#include "Platform/AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace zindle {

class AccessibilityBusStatus final : public AccessibilityBus
{
    Q_OBJECT
public:
    explicit AccessibilityBusStatus(QDBusConnection bus = QDBusConnection::sessionBus());

    bool isEnabled() const override { return enabled_; }
    Task<bool> enable() override;

private Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message);

private:
    void update(bool enabled);

    QDBusConnection bus_;
    bool enabled_ = false;
};

} // namespace zindle
