/*
 * Registers the sign-in, session and configuration routes on the loopback server, each wrapped in
 * the same check of the client key. The session routes share one counter, `sessionsIssued`, which
 * numbers the tokens given out and decides which refresh token is still good. The handlers capture
 * `this` and read the fields when a request arrives, so a test may change them between requests,
 * but the object must stay at its address.
 */
#include "LoopbackBackend.h"

#include <QJsonDocument>

namespace zindle::testing {
namespace {

// A body that is not a JSON object gives an empty one, so its fields then read as missing.
QJsonObject bodyOf(const LoopbackRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

LoopbackBackend::LoopbackBackend()
{
    // Wraps each handler in the client-key check every route makes.
    const auto keyed = [](LoopbackServer::Handler handler) {
        return [handler = std::move(handler)](const LoopbackRequest& request) {
            if (request.header("apikey") != clientKey)
                return LoopbackResponse::json(R"({"error":"no client key"})", 401);
            return handler(request);
        };
    };
    server.route("POST", u"/auth/v1/otp", keyed([](const LoopbackRequest& request) {
        const bool addressed = bodyOf(request).value(QStringLiteral("email")).isString();
        return LoopbackResponse::json("{}", addressed ? 200 : 400);
    }));
    server.route("POST", u"/auth/v1/verify", keyed([this](const LoopbackRequest& request) {
        const QJsonObject body = bodyOf(request);
        if (body.value(QStringLiteral("email")) != email || body.value(QStringLiteral("code")) != code)
            return LoopbackResponse::json(R"({"error":"invalid code"})", 400);
        return LoopbackResponse::json(sessionJson(++sessionsIssued));
    }));
    server.route("POST", u"/auth/v1/token", keyed([this](const LoopbackRequest& request) {
        // Counts refused refreshes too, but not those stopped by the key check.
        ++refreshes;
        const QString newest = QStringLiteral("refresh-%1").arg(sessionsIssued);
        // Without the test for 0, "refresh-0" would pass before any sign-in. After two sessions
        // only "refresh-2" passes, and the answer carries "refresh-3".
        if (sessionsIssued == 0 || bodyOf(request).value(QStringLiteral("refresh_token")) != newest)
            return LoopbackResponse::json(R"({"error":"invalid refresh token"})", 401);
        // The new session counts from here, before the pause, so a second refresh with the old
        // token is refused even while this answer is held back.
        LoopbackResponse response = LoopbackResponse::json(sessionJson(++sessionsIssued));
        response.pause = refreshPause;
        return response;
    }));
    server.route(
        "POST", u"/auth/v1/logout", keyed([](const LoopbackRequest&) { return LoopbackResponse::json("{}"); }));
    server.route("GET", u"/functions/v1/zindle-api/config", keyed([this](const LoopbackRequest&) {
        return LoopbackResponse::json(QJsonDocument(config).toJson(QJsonDocument::Compact));
    }));
}

QByteArray LoopbackBackend::sessionJson(int serial) const
{
    const qint64 expiresAt = Clock::current().currentDateTime().toSecsSinceEpoch() + sessionLifetime.count();
    const QJsonObject session{{QStringLiteral("access_token"), QStringLiteral("access-%1").arg(serial)},
        {QStringLiteral("refresh_token"), QStringLiteral("refresh-%1").arg(serial)},
        {QStringLiteral("expires_at"), double(expiresAt)},
        {QStringLiteral("user"),
            QJsonObject{{QStringLiteral("id"), QStringLiteral("user-1")}, {QStringLiteral("email"), email}}}};
    return QJsonDocument(session).toJson(QJsonDocument::Compact);
}

} // namespace zindle::testing
