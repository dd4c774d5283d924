#pragma once
// The connection to ElevenLabs' realtime speech-to-text, with the user's own key in a header or with a single-use
// token from the product backend in the query, never both. Commits are manual: the run decides where a segment
// ends. Main thread.

#include "Speech/Streaming/ServiceSocket.h"

namespace zindle {

class ElevenLabsSocket final : public ServiceSocket
{
public:
    // `origin` is the "endpoint.elevenlabs" address; its web-socket form is used.
    ElevenLabsSocket(const QUrl& origin, const QString& key, bool singleUse);

    static QUrl address(const QUrl& origin, const QString& token = {});
};

} // namespace zindle
