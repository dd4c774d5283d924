#include "Support/Net/WebSocket.h"

#include "Support/Async/Channel.h"
#include "Support/Async/Group.h"
#include "Support/Async/Signal.h"

#include <QNetworkRequest>
#include <QWebSocket>

#include <deque>

namespace zindle {

namespace {

using Event = std::variant<WebSocketMessage, WebSocketClosed>;

QString hostOf(const QUrl& url)
{
    return url.host().isEmpty() ? url.toDisplayString() : url.host();
}

// Qt 6.5 renamed the socket's error signal; 6.8 warns of the old name.
auto errorSignal()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return &QWebSocket::errorOccurred;
#else
    return qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif
}

} // namespace

// Lives as long as the WebSocket or a task still awaiting it, whichever is longer.
struct WebSocket::State
{
    QWebSocket socket;
    QUrl url;
    // Messages in the order they came, ended by closing the channel; `failure` then says whether the connection
    // broke rather than closed.
    Channel<Event> inbox;
    std::optional<QString> failure;
    WebSocketClosed closed;
    std::deque<WebSocketMessage> held; // sent before the handshake
    bool opened = false;
    bool ended = false;

    State()
    {
        socket.setMaxAllowedIncomingFrameSize(quint64(largestMessage));
        socket.setMaxAllowedIncomingMessageSize(quint64(largestMessage));
        QObject::connect(&socket, &QWebSocket::connected, &socket, [this] { onConnected(); });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
            [this](const QString& text) { inbox.send(WebSocketMessage{WebSocketMessage::Kind::text, text.toUtf8()}); });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &socket,
            [this](const QByteArray& data) { inbox.send(WebSocketMessage{WebSocketMessage::Kind::binary, data}); });
        QObject::connect(&socket, errorSignal(), &socket, [this](QAbstractSocket::SocketError) {
            if (!ended && !failure)
                failure = socket.errorString();
        });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { onDisconnected(); });
    }

    void onConnected()
    {
        opened = true;
        for (const WebSocketMessage& message : std::exchange(held, {}))
            transmit(message);
    }

    void onDisconnected()
    {
        if (ended)
            return;
        // A peer that closes properly sends a code of its own; without one the connection broke.
        const int code = socket.closeCode();
        // The socket itself ends a connection with "too much data" when a message passes the limit.
        if (!failure && opened && code == QWebSocketProtocol::CloseCodeTooMuchData)
            failure = QStringLiteral("it sent a message larger than Zindle accepts");
        if (!failure && (!opened || code == QWebSocketProtocol::CloseCodeAbnormalDisconnection))
            failure = socket.errorString().isEmpty() ? QStringLiteral("the connection was lost") : socket.errorString();
        closed = {code, socket.closeReason()};
        end();
    }

    void transmit(const WebSocketMessage& message)
    {
        if (message.kind == WebSocketMessage::Kind::text)
            socket.sendTextMessage(QString::fromUtf8(message.data));
        else
            socket.sendBinaryMessage(message.data);
    }

    void send(WebSocketMessage message)
    {
        if (ended)
            return;
        if (opened)
            transmit(message);
        else
            held.push_back(std::move(message));
    }

    void end()
    {
        ended = true;
        held.clear();
        inbox.close();
    }

    NetworkFailure failed() const
    {
        if (const int status = refusalStatus(*failure); status > 0)
            return NetworkFailure(
                QStringLiteral("%1 refused the connection (HTTP %2).").arg(hostOf(url)).arg(status), status);
        QString reason = *failure;
        while (reason.endsWith(u'.'))
            reason.chop(1);
        return NetworkFailure(QStringLiteral("The connection to %1 failed: %2.").arg(hostOf(url), reason), 0);
    }

    // Qt reports a refused handshake only in its error text: "...Unhandled http status code: 401 (Unauthorized).".
    // From Qt 6.8 on, a 401 that carries a challenge is told as the challenge instead ("Unsupported WWW-Authenticate
    // challenge encountered.", or "Host requires authentication" for one it could answer with credentials we never
    // give); only a 401 carries that header.
    static int refusalStatus(const QString& error)
    {
        const QLatin1StringView marker("status code: ");
        if (const qsizetype at = error.indexOf(marker); at >= 0)
            return QStringView(error).sliced(at + marker.size()).left(3).toInt();
        const bool challenged = error.contains(QLatin1StringView("WWW-Authenticate")) ||
            error.contains(QLatin1StringView("Host requires authentication"));
        return challenged ? 401 : 0;
    }
};

WebSocket::WebSocket() : state_(std::make_shared<State>())
{}

WebSocket::~WebSocket()
{
    close();
}

namespace {

Task<void> connectedOrEnded(QWebSocket* socket)
{
    if (socket->state() == QAbstractSocket::ConnectedState)
        co_return;
    co_await firstOf(
        [](QWebSocket* socket) -> Task<void> { co_await nextSignal(socket, &QWebSocket::connected); }(socket),
        [](QWebSocket* socket) -> Task<void> { co_await nextSignal(socket, &QWebSocket::disconnected); }(socket));
}

} // namespace

Task<void> WebSocket::open(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout)
{
    const std::shared_ptr<State> state = state_;
    if (!isPermittedServiceUrl(url) || (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss")))
        throw NetworkFailure(QStringLiteral("Zindle does not connect to %1 without encryption.").arg(hostOf(url)));
    if (state->ended || state->socket.state() != QAbstractSocket::UnconnectedState)
        throw NetworkFailure(QStringLiteral("The connection to %1 is already in use.").arg(hostOf(url)));
    state->url = url;
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    state->socket.open(request);
    try {
        co_await withTimeout(timeout, connectedOrEnded(&state->socket),
            NetworkFailure(QStringLiteral("%1 took too long to answer.").arg(hostOf(url))));
    } catch (...) {
        // A later receive must fail too, not report an orderly close.
        if (!state->failure)
            state->failure = QStringLiteral("the handshake did not complete");
        if (!state->ended) {
            state->end();
            state->socket.abort();
        }
        throw;
    }
    if (!state->opened) {
        if (!state->failure)
            state->failure = QStringLiteral("the connection was closed");
        throw state->failed();
    }
}

void WebSocket::sendText(const QString& text)
{
    state_->send({WebSocketMessage::Kind::text, text.toUtf8()});
}

void WebSocket::sendBinary(const QByteArray& data)
{
    state_->send({WebSocketMessage::Kind::binary, data});
}

Task<std::variant<WebSocketMessage, WebSocketClosed>> WebSocket::receive()
{
    const std::shared_ptr<State> state = state_;
    if (std::optional<Event> event = co_await state->inbox.receive())
        co_return std::move(*event);
    if (state->failure)
        throw state->failed();
    co_return state->closed;
}

void WebSocket::close(int code, const QString& reason)
{
    State& state = *state_;
    if (state.ended)
        return;
    state.closed = {code, reason};
    state.end();
    if (state.socket.state() == QAbstractSocket::ConnectedState)
        state.socket.close(QWebSocketProtocol::CloseCode(code), reason);
    else
        state.socket.abort();
}

bool WebSocket::isOpen() const
{
    return state_->opened && !state_->ended;
}

} // namespace zindle
