/*
 * Builds a ServiceSocket whose address fixes the audio format and the transcript options.
 */
#include "Speech/Streaming/DeepgramSocket.h"

using namespace Qt::StringLiterals;

namespace zindle {

DeepgramSocket::DeepgramSocket(const QUrl& origin, const QString& key)
    : ServiceSocket(address(origin), {{"Authorization", "Token " + key.toUtf8()}})
{}

QUrl DeepgramSocket::address(const QUrl& origin)
{
    // Encoding, sample rate and channel count must match what the sender produces, since raw PCM
    // carries no header that would tell the service.
    return serviceAddress(origin, u"/v1/listen"_s,
        {{u"channels"_s, u"1"_s}, {u"encoding"_s, u"linear16"_s}, {u"endpointing"_s, u"300"_s},
            {u"filler_words"_s, u"false"_s}, {u"interim_results"_s, u"true"_s}, {u"language"_s, u"en"_s},
            {u"model"_s, u"nova-3"_s}, {u"punctuate"_s, u"true"_s}, {u"sample_rate"_s, u"16000"_s}});
}

} // namespace zindle
