#pragma once
// A loopback server that plays the product backend: sign-in by an e-mailed code, refreshing and ending a session,
// and the public configuration. Every route refuses a request without the client key (401). The sessions it gives
// out carry the tokens "access-N" and "refresh-N" of the N-th session and expire `sessionLifetime` after the current
// clock's time; only the newest refresh token is accepted. Other functions are routed on `server` by the test.
// Main thread only.

#include "LoopbackServer.h"

#include <QJsonObject>

namespace zindle::testing {

class LoopbackBackend
{
public:
    static inline const QByteArray clientKey = "public-client-key";
    static inline const QString email = QStringLiteral("ada@example.org");

    LoopbackBackend();

    // The origin to use as "endpoint.backend".
    QUrl origin() const { return server.url(u""); }

    // The JSON the backend answers a sign-in or refresh with, for the N-th session.
    QByteArray sessionJson(int serial) const;

    LoopbackServer server;
    QString code = QStringLiteral("314159"); // the one code that verifies `email`
    QJsonObject config{{QStringLiteral("qarv_ready"), true}, {QStringLiteral("onboarding_cloud_ready"), true},
        {QStringLiteral("analytics_token"), QStringLiteral("ingest-token")}};
    std::chrono::seconds sessionLifetime{3600};
    // How long a refresh takes, on the current clock.
    Clock::Duration refreshPause{0};
    int sessionsIssued = 0;
    int refreshes = 0;
};

} // namespace zindle::testing
