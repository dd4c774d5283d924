/*
 * Builds the address and the bearer header for OpenAI's realtime endpoint and leaves the
 * connection to ServiceSocket.
 */
#include "Speech/Streaming/OpenAITranscriptionSocket.h"

using namespace Qt::StringLiterals;

namespace zindle {

OpenAITranscriptionSocket::OpenAITranscriptionSocket(
    const QUrl& origin, const QString& key, std::optional<QString> realtimeModel)
    : ServiceSocket(address(origin, realtimeModel), {{"Authorization", "Bearer " + key.toUtf8()}})
{}

QUrl OpenAITranscriptionSocket::address(const QUrl& origin, const std::optional<QString>& realtimeModel)
{
    // The query holds one pair: the percent-encoded model name ("a b" becomes "a%20b"), or
    // intent=transcription when no model is given.
    const std::pair<QString, QString> purpose = realtimeModel
        ? std::pair(u"model"_s, QString::fromLatin1(QUrl::toPercentEncoding(*realtimeModel)))
        : std::pair(u"intent"_s, u"transcription"_s);
    return serviceAddress(origin, u"/v1/realtime"_s, {purpose});
}

} // namespace zindle
