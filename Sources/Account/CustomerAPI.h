#pragma once
// The one client of the product backend for the whole process. Every cloud feature of a signed-in user goes through
// it: it holds the signed-in session, owns its keyring item "customer-session.v1", hands out an access token that is
// still good for a minute (one refresh serves everyone who waits for it), and sends each request with the backend's
// client key and, when given, the bearer token. Without a backend address nothing is ever sent. Making one touches
// neither the network nor the keyring. No token or code reaches a log or an error's sentence. Main thread.

#include "Account/CustomerSession.h"

#include "Storage/ServiceEndpoints.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"
#include "Support/Net/Http.h"

#include <QJsonObject>
#include <QObject>

#include <optional>

namespace zindle {

class KeychainStore;

namespace BackendPath {
inline const QString sendCode = QStringLiteral("auth/v1/otp");
inline const QString verifyCode = QStringLiteral("auth/v1/verify");
inline const QString refreshToken = QStringLiteral("auth/v1/token");
inline const QString signOut = QStringLiteral("auth/v1/logout");
inline const QString config = QStringLiteral("functions/v1/zindle-api/config");
inline const QString onboardingDictate = QStringLiteral("functions/v1/zindle-api/onboarding/dictate");
inline const QString cleanup = QStringLiteral("functions/v1/zindle-api/cleanup");
inline const QString speechToken = QStringLiteral("functions/v1/zindle-api/speech-token");
inline const QString commandsResolve = QStringLiteral("functions/v1/zindle-api/commands/resolve");
inline const QString commandsPlan = QStringLiteral("functions/v1/zindle-api/commands/plan");
} // namespace BackendPath

// The session a request goes out on, and its limits. By default it is the client's own session, whose cookies stay
// for the process and which ends any exchange after 45 s in all; a request's own limit of 60 s without data never
// comes first there. A caller that shares another session brings it here.
struct BackendTransport
{
    HttpClient* session = nullptr; // null: the client's own
    Clock::Duration timeout = std::chrono::seconds(45);
    std::optional<Clock::Duration> idleTimeout;
};

class CustomerAPI : public QObject
{
    Q_OBJECT
public:
    CustomerAPI(ServiceEndpoints endpoints, KeychainStore& keychain);
    ~CustomerAPI() override;

    bool hasBackend() const { return endpoints_.hasBackend(); }
    bool signedIn() const { return session_.has_value(); }
    const std::optional<CustomerSession>& session() const { return session_; }

    // A token with more than 60 s left. Throws "Sign in to use cloud dictation." without a session, sending
    // nothing, and "Please sign in again to use cloud dictation." when the refresh fails.
    Task<QString> accessToken();

    // The body of a 2xx answer to `path` below the backend's address: a POST of `body` as JSON when there is one,
    // else a GET. Refusals throw the backend's sentences; a failed transport throws its own error unchanged.
    // Cancelling the awaiting task aborts the request.
    Task<QByteArray> request(QString path, std::optional<QJsonObject> body = std::nullopt, QString token = {},
        BackendTransport transport = {});
    // accessToken(), then request() with it.
    Task<QByteArray> call(QString path, QJsonObject body);

    // Reads the stored session without letting the keyring prompt. A locked keyring, a missing item and an item
    // that does not decode all leave the client signed out and the item as it is.
    Task<void> restoreSession();
    // Holds `session` from now on and stores it, letting the keyring prompt; a keyring that refuses is logged, and
    // the session still serves this run.
    Task<void> signIn(CustomerSession session);
    // Forgets the session here, removes the item (whose failure is thrown) and then tells the backend, whose
    // answer does not matter.
    Task<void> signOut();

Q_SIGNALS:
    // The session appeared, was replaced or went away.
    void sessionChanged();

private:
    Task<HttpResponse> exchange(
        QString path, std::optional<QJsonObject> body, QString token, BackendTransport transport);
    Task<CustomerSession> refreshSession(CustomerSession stale, quint64 generation);
    void adopt(std::optional<CustomerSession> session);
    Task<void> store(CustomerSession session);

    ServiceEndpoints endpoints_;
    KeychainStore& keychain_;
    HttpClient http_;
    std::optional<CustomerSession> session_;
    // Counts sign-ins and sign-outs, so that a refresh or a restore that ends after one of them changes nothing.
    quint64 generation_ = 0;
    Spawned<CustomerSession> refreshing_;
};

} // namespace zindle
