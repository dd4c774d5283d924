#pragma once
// Changes of the session around the app: whether a network path is up, and the computer going to sleep and waking.
// Main thread.

#include <QObject>

namespace zindle {

class SystemEvents : public QObject
{
    Q_OBJECT
public:
    virtual bool networkAvailable() const = 0;

Q_SIGNALS:
    void networkChanged(bool available);
    void willSleep();
    void didWake();
};

} // namespace zindle
