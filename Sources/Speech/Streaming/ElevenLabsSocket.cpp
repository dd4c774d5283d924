/*
 * Opens a ServiceSocket with either of two credentials: a lasting key travels in a request header,
 * a single-use token in the address's query.
 */
#include "Speech/Streaming/ElevenLabsSocket.h"

using namespace Qt::StringLiterals;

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
    QList<std::pair<QString, QString>> query{{u"audio_format"_s, u"pcm_16000"_s}, {u"commit_strategy"_s, u"manual"_s},
        {u"include_language_detection"_s, u"false"_s}, {u"include_timestamps"_s, u"false"_s},
        {u"language_code"_s, u"en"_s}, {u"model_id"_s, u"scribe_v2_realtime"_s}};
    // Encoding keeps reserved characters in the token from being read as query syntax: "a&b"
    // becomes "a%26b". The result is plain ASCII, so fromLatin1 loses nothing.
    if (!token.isEmpty())
        query.append({u"token"_s, QString::fromLatin1(QUrl::toPercentEncoding(token))});
    return serviceAddress(origin, u"/v1/speech-to-text/realtime"_s, query);
}

} // namespace zindle
