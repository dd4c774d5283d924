#pragma once
// Media keys for the session's media players over MPRIS: the playing player takes the key, else the first one on
// the bus. Main thread.

#include "Platform/MediaPlayers.h"

#include <QDBusConnection>

namespace zindle {

class MprisPlayers final : public MediaPlayers
{
public:
    explicit MprisPlayers(QDBusConnection bus = QDBusConnection::sessionBus()) : bus_(std::move(bus)) {}

    Task<bool> send(DeviceMediaAction action) override;

private:
    QDBusConnection bus_;
};

} // namespace zindle
