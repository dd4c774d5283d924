#pragma once
// Bluetooth power through BlueZ: the Powered property of the first adapter (org.bluez.Adapter1) on the system bus.
// Main thread.

#include "Platform/BluetoothPower.h"

#include <QDBusConnection>

namespace zindle {

class BluezPower final : public BluetoothPower
{
public:
    explicit BluezPower(QDBusConnection bus = QDBusConnection::systemBus()) : bus_(std::move(bus)) {}

    Task<std::optional<Failure>> setPowered(bool on) override;
    Task<std::optional<bool>> powered() override;

private:
    // The first adapter's object path; nothing without BlueZ (noService) or without an adapter (empty path).
    Task<std::optional<QString>> adapter();

    QDBusConnection bus_;
};

} // namespace zindle
