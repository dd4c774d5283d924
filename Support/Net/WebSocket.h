#pragma once
// An awaitable web socket on QWebSocket. Messages that arrive while nobody waits are kept in order; sends made
// before the handshake completes are held and go out after it; close() may be called any number of times. A failed
// handshake, a dropped connection or the time limit throws NetworkFailure from the await that meets it, and so does
// a message larger than `largestMessage`, which is never read whole: the connection ends there, after the messages
// before it. Belongs to the thread that made it.

#include "Support/Net/Http.h"

#include <variant>

namespace zindle {

struct WebSocketMessage
{
    enum class Kind { text, binary };
    Kind kind = Kind::text;
    QByteArray data; // UTF-8 for text
};

struct WebSocketClosed
{
    int code = 1000;
    QString reason;
};

class WebSocket
{
public:
    // Far more than the answers of any service the app speaks to, and no more than memory can spare.
    static constexpr qint64 largestMessage = 2 << 20;

    WebSocket();
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Starts the handshake; the awaited task ends when it has completed. Only `wss`, or `ws` to loopback.
    Task<void> open(QUrl url, HttpHeaders headers = {}, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Queues a message; it is sent once the socket is open.
    void sendText(const QString& text);
    void sendBinary(const QByteArray& data);

    // The next message, or WebSocketClosed once the peer has closed and every kept message has been received.
    Task<std::variant<WebSocketMessage, WebSocketClosed>> receive();

    void close(int code = 1000, const QString& reason = {});
    bool isOpen() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace zindle
