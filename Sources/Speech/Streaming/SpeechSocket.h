#pragma once
// One connection to a speech service while the user speaks. A streaming run sends from one task while another waits
// in receive(); both fail with the connection's error once it has ended, and close() ends it at once, as often as
// anyone calls it. Belongs to the thread that made it (the main thread).

#include "Support/Async/Task.h"
#include "Support/Net/WebSocket.h"

namespace zindle {

class SpeechSocket
{
public:
    virtual ~SpeechSocket() = default;

    // Returns when the message has gone out; a message sent before the handshake waits for it.
    virtual Task<void> send(WebSocketMessage message) = 0;
    // The next message of the service; kept messages come first, even after the service has closed.
    virtual Task<WebSocketMessage> receive() = 0;
    virtual void close() = 0;
};

inline WebSocketMessage textMessage(const QByteArray& utf8)
{
    return {WebSocketMessage::Kind::text, utf8};
}

inline WebSocketMessage binaryMessage(QByteArray data)
{
    return {WebSocketMessage::Kind::binary, std::move(data)};
}

} // namespace zindle
