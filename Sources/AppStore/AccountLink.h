#pragma once
// What the controller needs of the signed-in account: whether someone is signed in, the backend that serves the
// signed-in cloud, a word when the network returns, and a signal when either may have changed. ZindleApp joins it to
// the account model; tests play it. Main thread.

#include <QObject>

#include <memory>

namespace zindle {

class CloudBackend;

class AccountLink : public QObject
{
    Q_OBJECT
public:
    virtual bool signedIn() const = 0;
    virtual std::shared_ptr<CloudBackend> cloudBackend() const = 0;
    // The network came back after being away: the account reads the backend again and sends what it holds.
    virtual void networkReturned() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace zindle
