#pragma once
// The SpeechSocket of a web-socket service: the handshake starts when the socket is made, so it runs while the
// microphone starts; sends wait for it, and its failure (a refusal, no answer within 10 s) is the error of every
// send and receive. The limit covers the handshake only, never the open connection. close() goes away with code
// 1001. A connection that has ended, by either side, fails sends and receives with a sentence that names the host
// and never the address, which may carry a key. Main thread.

#include "Speech/Streaming/SpeechSocket.h"
#include "Support/Async/Spawn.h"

#include <QUrl>

namespace zindle {

class ServiceSocket : public SpeechSocket
{
public:
    static constexpr std::chrono::milliseconds handshakeLimit = std::chrono::seconds(10);
    static constexpr int goingAway = 1001;

    ServiceSocket(QUrl url, HttpHeaders headers);
    ~ServiceSocket() override;

    // The web-socket form of a service's `origin` with `path` and the query items in the order given.
    static QUrl serviceAddress(
        const QUrl& origin, const QString& path, const QList<std::pair<QString, QString>>& query);

    Task<void> send(WebSocketMessage message) override;
    Task<WebSocketMessage> receive() override;
    void close() override;

private:
    struct State;
    static Task<void> connect(std::shared_ptr<State> state, QUrl url, HttpHeaders headers);
    static Task<void> opened(std::shared_ptr<State> state);
    static Task<void> sendWhenOpen(std::shared_ptr<State> state, WebSocketMessage message);
    static Task<WebSocketMessage> receiveWhenOpen(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

} // namespace zindle
