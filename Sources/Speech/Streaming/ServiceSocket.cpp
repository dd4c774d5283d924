/*
 * Wraps one web-socket connection whose handshake runs as a task from the constructor on. Sending
 * and receiving first await that same task through opened(), then check that the connection still
 * stands. The coroutines are static and hold the State by shared pointer, so one that is still
 * suspended keeps its data when the ServiceSocket is destroyed.
 */
#include "Speech/Streaming/ServiceSocket.h"

#include "Storage/ServiceEndpoints.h"

#include <QUrlQuery>

namespace zindle {

struct ServiceSocket::State
{
    WebSocket socket;
    QString host;
    Spawned<void> opening;
    bool closed = false;

    NetworkFailure ended() const { return NetworkFailure(QStringLiteral("The connection to %1 closed.").arg(host)); }
};

ServiceSocket::ServiceSocket(QUrl url, HttpHeaders headers) : state_(std::make_shared<State>())
{
    // The host is copied before the address is moved into the handshake task.
    state_->host = url.host();
    state_->opening = spawn(connect(state_, std::move(url), std::move(headers)));
}

ServiceSocket::~ServiceSocket()
{
    close();
}

QUrl ServiceSocket::serviceAddress(
    const QUrl& origin, const QString& path, const QList<std::pair<QString, QString>>& query)
{
    QUrl url = ServiceEndpoints::webSocketOrigin(origin);
    url.setPath(path);
    QUrlQuery items;
    items.setQueryItems(query);
    url.setQuery(items);
    return url;
}

Task<void> ServiceSocket::connect(std::shared_ptr<State> state, QUrl url, HttpHeaders headers)
{
    co_await throwIfCancelled();
    co_await state->socket.open(std::move(url), std::move(headers), handshakeLimit);
}

// Waits for the handshake. One that close() cut short is reported as the end of the connection, and the caller's
// own cancellation as cancellation.
Task<void> ServiceSocket::opened(std::shared_ptr<State> state)
{
    std::exception_ptr failure;
    try {
        co_await state->opening;
    } catch (...) {
        // The failure is kept for later because C++ allows no co_await inside a catch block, and
        // the cancellation check below needs one.
        failure = std::current_exception();
    }
    co_await throwIfCancelled();
    // close() cancels the handshake, so this test must precede the rethrow, or callers would see a
    // cancellation they never asked for.
    if (state->closed)
        throw state->ended();
    if (failure)
        std::rethrow_exception(failure);
}

Task<void> ServiceSocket::send(WebSocketMessage message)
{
    return sendWhenOpen(state_, std::move(message));
}

Task<void> ServiceSocket::sendWhenOpen(std::shared_ptr<State> state, WebSocketMessage message)
{
    co_await opened(state);
    // The handshake may have succeeded long ago and the connection ended since.
    if (!state->socket.isOpen())
        throw state->ended();
    if (message.kind == WebSocketMessage::Kind::text)
        state->socket.sendText(QString::fromUtf8(message.data));
    else
        state->socket.sendBinary(message.data);
}

Task<WebSocketMessage> ServiceSocket::receive()
{
    return receiveWhenOpen(state_);
}

Task<WebSocketMessage> ServiceSocket::receiveWhenOpen(std::shared_ptr<State> state)
{
    co_await opened(state);
    auto received = co_await state->socket.receive();
    // A message that arrives after close() is dropped in favour of the error.
    if (state->closed || !std::holds_alternative<WebSocketMessage>(received))
        throw state->ended();
    co_return std::get<WebSocketMessage>(std::move(received));
}

void ServiceSocket::close()
{
    if (state_->closed)
        return;
    // The flag is set before the cancellation, so a waiter that resumes finds it. It also makes
    // later calls, the destructor's included, do nothing.
    state_->closed = true;
    state_->opening.cancel();
    state_->socket.close(goingAway);
}

} // namespace zindle
