/*
 * Converts a session between its JSON text and the struct, checking the expiry and the tokens on
 * the way in and writing the same fields back on the way out.
 */
#include "Account/CustomerSession.h"

#include "Support/Json/Json.h"

#include <QTimeZone>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zindle {

CustomerSession CustomerSession::fromJson(QByteArrayView data)
{
    const JsonReader session(parseJsonObject(data));
    const JsonReader user(session.object("user"_L1));
    const double expiresAt = session.number("expires_at"_L1);
    // The bounds are tested before the conversion to qint64, which is undefined for a double out
    // of range; at the 1e11 limit the product is 1e14 milliseconds, well within 64 bits.
    if (!std::isfinite(expiresAt) || expiresAt < 0 || expiresAt > 1e11)
        throw JsonFailure(u"\"expires_at\" is not a time"_s);
    CustomerSession decoded{
        .accessToken = session.string("access_token"_L1),
        .refreshToken = session.string("refresh_token"_L1),
        .expiresAt = QDateTime::fromMSecsSinceEpoch(qint64(expiresAt * 1000), QTimeZone::utc()),
        .user = {.id = user.string("id"_L1), .email = user.string("email"_L1)},
    };
    if (decoded.accessToken.isEmpty() || decoded.refreshToken.isEmpty())
        throw JsonFailure(u"The session has no tokens"_s);
    return decoded;
}

QByteArray CustomerSession::toJson() const
{
    // 1700000000250 milliseconds are written as 1700000000.25 seconds, so fractions survive.
    return writeJson(QJsonObject{
        {u"access_token"_s, accessToken},
        {u"refresh_token"_s, refreshToken},
        {u"expires_at"_s, double(expiresAt.toMSecsSinceEpoch()) / 1000},
        {u"user"_s, QJsonObject{{u"id"_s, user.id}, {u"email"_s, user.email}}},
    });
}

} // namespace zindle
