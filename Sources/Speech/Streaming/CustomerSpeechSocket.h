#pragma once
// ElevenLabs for a signed-in user without a key of their own: the product backend hands out a single-use token,
// and the connection opens with it. Fetching the token starts when the socket is made; every send and receive waits
// for the connection, and a token that could not be had fails them all with the backend's sentence. close() during
// the request cancels it, and no connection opens. Main thread.

#include "Speech/Streaming/ElevenLabsSocket.h"

namespace zindle {

class CloudBackend;

class CustomerSpeechSocket final : public SpeechSocket
{
public:
    static constexpr QLatin1StringView tokenPath{"functions/v1/zindle-api/speech-token"};

    // `origin` is the "endpoint.elevenlabs" address.
    CustomerSpeechSocket(std::shared_ptr<CloudBackend> backend, QUrl origin);
    ~CustomerSpeechSocket() override;

    Task<void> send(WebSocketMessage message) override;
    Task<WebSocketMessage> receive() override;
    void close() override;

private:
    static Task<std::shared_ptr<ElevenLabsSocket>> connect(std::shared_ptr<CloudBackend> backend, QUrl origin);
    static Task<void> sendWhenConnected(
        Spawned<std::shared_ptr<ElevenLabsSocket>> connection, WebSocketMessage message);
    static Task<WebSocketMessage> receiveWhenConnected(Spawned<std::shared_ptr<ElevenLabsSocket>> connection);

    Spawned<std::shared_ptr<ElevenLabsSocket>> connection_;
};

} // namespace zindle
