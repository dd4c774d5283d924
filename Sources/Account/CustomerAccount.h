#pragma once
// The observable account: whether someone is signed in to the product backend, whether the saved session is still
// being restored, and what the backend's public configuration makes available (the onboarding practice preview
// and Qarv command understanding). It signs in by a code e-mailed to the user and signs out; the session itself
// lives in the backend client. Making one reads no keyring and sends nothing; start() begins its work. Main
// thread.

#include "Core/Published.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"

#include <QObject>

namespace zindle {

class CustomerAPI;
class ProductAnalytics;

class CustomerAccount : public QObject
{
    Q_OBJECT
public:
    static constexpr Clock::Duration refreshInterval = std::chrono::seconds(900);

    CustomerAccount(CustomerAPI& api, ProductAnalytics& analytics);
    ~CustomerAccount() override;

    Published<bool> signedIn{false};
    Published<bool> restoring{false};
    Published<bool> onboardingCloudReady{false};
    Published<bool> qarvReady{false};
    // The backend answered the last reading of its configuration: false until the first has ended, and while the
    // backend is away. Nothing that needs it can be offered meanwhile, signing in included.
    Published<bool> backendAnswers{false};
    Published<QString> email; // of the signed-in user
    Published<QString> codeSentTo; // the address the last sign-in code went to; empty when none is pending

    // False when this build has no backend address: there is no cloud account to sign in to.
    bool hasBackend() const;

    // Once per process: starts analytics, restores the saved session (`restoring` is true at once, until that
    // ends), reads the configuration, and reads it again every 900 s. Later calls do nothing.
    void start();
    // Reads the backend's configuration into the flags and `backendAnswers`; a failure keeps the flags as they were.
    // Never throws.
    Task<void> refresh();

    // E-mails a sign-in code to `address`.
    Task<void> sendCode(QString address);
    // Signs in with the code sent to `codeSentTo`.
    Task<void> verifyCode(QString code);
    // Signed out here at once, even when the backend cannot be told.
    Task<void> signOut();

Q_SIGNALS:
    // After any change of the published values.
    void changed();

private:
    Task<void> startUp();
    void scheduleRefresh();
    void followSession();

    CustomerAPI& api_;
    ProductAnalytics& analytics_;
    bool started_ = false;
    Clock::TimerId refreshTimer_ = 0;
    Spawned<void> startUp_;
    Spawned<void> periodicRefresh_;
};

} // namespace zindle
