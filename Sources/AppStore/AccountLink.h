#pragma once
// What the controller needs of the signed-in account: whether someone is signed in, the backend that serves the
// signed-in cloud, whether its command assistant is ready, a word when the network returns, the product analytics
// that the user may have opted into, and a signal when any of it may have changed. ZindleApp joins it to the
// account model; tests play it. Main thread.

#include "Account/ProductAnalytics.h"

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
    // The cloud assistant that understands natural commands can be asked.
    virtual bool qarvReady() const = 0;
    // The network came back after being away: the account reads the backend again and sends what it holds.
    virtual void networkReturned() = 0;
    // Records an analytics event; the analytics client drops it unless the user opted in.
    virtual void capture(const QString& event, AnalyticsDetails details) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace zindle
