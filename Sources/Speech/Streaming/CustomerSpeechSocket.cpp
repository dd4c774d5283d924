/*
 * Puts a token request in front of an ElevenLabsSocket. The constructor spawns connect() and keeps
 * its handle in connection_; send() and receive() await that one handle, then pass the call on to
 * the socket it yields. close() cancels the handle, and closes the socket if there is one.
 */
#include "Speech/Streaming/CustomerSpeechSocket.h"

#include "Cleanup/Cloud/CloudBackend.h"
#include "Support/Json/Json.h"

namespace zindle {

CustomerSpeechSocket::CustomerSpeechSocket(std::shared_ptr<CloudBackend> backend, QUrl origin)
    : connection_(spawn(connect(std::move(backend), std::move(origin))))
{}

CustomerSpeechSocket::~CustomerSpeechSocket()
{
    close();
}

Task<std::shared_ptr<ElevenLabsSocket>> CustomerSpeechSocket::connect(
    std::shared_ptr<CloudBackend> backend, QUrl origin)
{
    const QByteArray reply = co_await backend->authorizedPost(QString(tokenPath), QJsonObject());
    const QString token = readServiceAnswer(QStringLiteral("The speech service sent an answer Zindle could not read."),
        [&reply] { return JsonReader(parseJsonObject(reply)).string(QLatin1StringView("token")); });
    // A socket closed during the request opens no connection.
    co_await throwIfCancelled();
    // The last argument marks the token as single-use, which puts it in the address's query and
    // leaves out the key header.
    co_return std::make_shared<ElevenLabsSocket>(origin, token, true);
}

Task<void> CustomerSpeechSocket::send(WebSocketMessage message)
{
    // The coroutine is static and gets its own copy of the handle, so it touches no member of this
    // object after it suspends.
    return sendWhenConnected(connection_, std::move(message));
}

Task<void> CustomerSpeechSocket::sendWhenConnected(
    Spawned<std::shared_ptr<ElevenLabsSocket>> connection, WebSocketMessage message)
{
    const std::shared_ptr<ElevenLabsSocket> socket = co_await connection;
    co_await socket->send(std::move(message));
}

Task<WebSocketMessage> CustomerSpeechSocket::receive()
{
    return receiveWhenConnected(connection_);
}

Task<WebSocketMessage> CustomerSpeechSocket::receiveWhenConnected(Spawned<std::shared_ptr<ElevenLabsSocket>> connection)
{
    const std::shared_ptr<ElevenLabsSocket> socket = co_await connection;
    co_return co_await socket->receive();
}

void CustomerSpeechSocket::close()
{
    // A request cut short opens no connection, so only one that has finished can hold a socket.
    connection_.cancel();
    // result() is asked only of a finished request. If that request failed, its error comes out
    // there, and the catch below keeps it from escaping through the destructor.
    if (!connection_.isDone())
        return;
    try {
        connection_.result()->close();
    } catch (...) {
        // The connection never opened: nothing to close.
    }
}

} // namespace zindle
