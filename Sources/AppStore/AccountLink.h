#pragma once
// What the controller needs of the signed-in account: whether someone is signed in, the backend that serves the
// signed-in cloud, whether its command assistant is ready, the onboarding practice's preview, a word when the network
// returns, the product analytics that the user may have opted into, and a signal when any of it may have changed.
// ZindleApp joins it to the account model; tests play it. Main thread.

#include "Account/OnboardingCloudPreview.h"
#include "Account/ProductAnalytics.h"
#include "Core/ZindleError.h"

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
    // The backend's practice preview, which needs no sign-in, can be asked: its configuration offers it. A join
    // that does not forward the preview offers none.
    virtual bool onboardingCloudReady() const { return false; }
    // One practice recording (16 kHz mono) through the preview; throws the sentence to show.
    virtual Task<OnboardingCloudResult> onboardingPreview(std::vector<float> samples, OnboardingLesson lesson)
    {
        throw ZindleError(QStringLiteral("The practice preview is unavailable."));
    }
    // The network came back after being away: the account reads the backend again and sends what it holds.
    virtual void networkReturned() = 0;
    // Records an analytics event; the analytics client drops it unless the user opted in.
    virtual void capture(const QString& event, AnalyticsDetails details) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace zindle
