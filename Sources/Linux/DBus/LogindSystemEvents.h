#pragma once
// SystemEvents from the session's real services: sleep and wake from logind's PrepareForSleep on the system bus,
// and the network from Qt's network information back end. Where neither answers (a container, a headless test
// desktop), the network counts as available and no sleep is ever reported. Main thread.

#include "Platform/SystemEvents.h"

namespace zindle {

class LogindSystemEvents final : public SystemEvents
{
    Q_OBJECT
public:
    LogindSystemEvents();

    bool networkAvailable() const override;

private Q_SLOTS:
    void prepareForSleep(bool starting);
};

} // namespace zindle
