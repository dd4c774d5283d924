#include "Speech/Streaming/DeepgramSocket.h"

#include "Storage/ServiceEndpoints.h"

#include <QUrlQuery>

namespace zindle {

DeepgramSocket::DeepgramSocket(const QUrl& origin, const QString& key)
    : ServiceSocket(address(origin), {{"Authorization", "Token " + key.toUtf8()}})
{}

QUrl DeepgramSocket::address(const QUrl& origin)
{
    QUrl url = ServiceEndpoints::webSocketOrigin(origin);
    url.setPath(QStringLiteral("/v1/listen"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("channels"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("encoding"), QStringLiteral("linear16"));
    query.addQueryItem(QStringLiteral("endpointing"), QStringLiteral("300"));
    query.addQueryItem(QStringLiteral("filler_words"), QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("interim_results"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("language"), QStringLiteral("en"));
    query.addQueryItem(QStringLiteral("model"), QStringLiteral("nova-3"));
    query.addQueryItem(QStringLiteral("punctuate"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("sample_rate"), QStringLiteral("16000"));
    url.setQuery(query);
    return url;
}

} // namespace zindle
