#pragma once
// The connection to Deepgram's live transcription with the user's key: 16 kHz linear PCM in, final results marked
// at 300 ms of silence out. The key goes into the request's header and is not kept. Main thread.

#include "Speech/Streaming/ServiceSocket.h"

namespace zindle {

class DeepgramSocket final : public ServiceSocket
{
public:
    // `origin` is the "endpoint.deepgram" address; its web-socket form is used.
    DeepgramSocket(const QUrl& origin, const QString& key);

    static QUrl address(const QUrl& origin);
};

} // namespace zindle
