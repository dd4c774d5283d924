#pragma once
// The connection to OpenAI's realtime interface with the user's key: for plain transcription, or for a realtime
// model that the text-only wrapper turns into a transcriber. Main thread.

#include "Speech/Streaming/ServiceSocket.h"

#include <optional>

namespace zindle {

class OpenAITranscriptionSocket final : public ServiceSocket
{
public:
    // `origin` is the "endpoint.openai" address; its web-socket form is used.
    OpenAITranscriptionSocket(const QUrl& origin, const QString& key, std::optional<QString> realtimeModel = {});

    static QUrl address(const QUrl& origin, const std::optional<QString>& realtimeModel);
};

} // namespace zindle
