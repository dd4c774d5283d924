#include "Speech/Streaming/ElevenLabsSocket.h"

#include "Storage/ServiceEndpoints.h"

#include <QUrlQuery>

namespace zindle {
namespace {

HttpHeaders keyHeader(const QString& key, bool singleUse)
{
    if (singleUse)
        return {};
    return {{"xi-api-key", key.toUtf8()}};
}

} // namespace

ElevenLabsSocket::ElevenLabsSocket(const QUrl& origin, const QString& key, bool singleUse)
    : ServiceSocket(address(origin, singleUse ? key : QString()), keyHeader(key, singleUse))
{}

QUrl ElevenLabsSocket::address(const QUrl& origin, const QString& token)
{
    QUrl url = ServiceEndpoints::webSocketOrigin(origin);
    url.setPath(QStringLiteral("/v1/speech-to-text/realtime"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("audio_format"), QStringLiteral("pcm_16000"));
    query.addQueryItem(QStringLiteral("commit_strategy"), QStringLiteral("manual"));
    query.addQueryItem(QStringLiteral("include_language_detection"), QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("include_timestamps"), QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("language_code"), QStringLiteral("en"));
    query.addQueryItem(QStringLiteral("model_id"), QStringLiteral("scribe_v2_realtime"));
    if (!token.isEmpty())
        query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url;
}

} // namespace zindle
