#include "Speech/Streaming/OpenAITranscriptionSocket.h"

#include "Storage/ServiceEndpoints.h"

#include <QUrlQuery>

namespace zindle {

OpenAITranscriptionSocket::OpenAITranscriptionSocket(
    const QUrl& origin, const QString& key, std::optional<QString> realtimeModel)
    : ServiceSocket(address(origin, realtimeModel), {{"Authorization", "Bearer " + key.toUtf8()}})
{}

QUrl OpenAITranscriptionSocket::address(const QUrl& origin, const std::optional<QString>& realtimeModel)
{
    QUrl url = ServiceEndpoints::webSocketOrigin(origin);
    url.setPath(QStringLiteral("/v1/realtime"));
    QUrlQuery query;
    if (realtimeModel)
        query.addQueryItem(QStringLiteral("model"), QString::fromLatin1(QUrl::toPercentEncoding(*realtimeModel)));
    else
        query.addQueryItem(QStringLiteral("intent"), QStringLiteral("transcription"));
    url.setQuery(query);
    return url;
}

} // namespace zindle
