#pragma once
// The signed-in session of the product backend: its two tokens, when the access token expires and who signed in.
// The backend answers a sign-in and a refresh with this JSON object ({access_token, refresh_token, expires_at,
// user {id, email}}, "expires_at" in seconds since 1970-01-01 UTC), and the keyring item "customer-session.v1" holds
// the same text. A value; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zindle {

struct CustomerUser
{
    QString id;
    QString email;

    bool operator==(const CustomerUser&) const = default;
};

struct CustomerSession
{
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
    CustomerUser user;

    // Throws JsonFailure for text that is not such an object, or whose tokens are empty. Its sentence never
    // quotes a token.
    static CustomerSession fromJson(QByteArrayView data);
    QByteArray toJson() const;

    bool operator==(const CustomerSession&) const = default;
};

} // namespace zindle
