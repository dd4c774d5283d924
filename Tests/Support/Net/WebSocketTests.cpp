/*
 * Drives a WebSocket client against a loopback server and checks how a connection's life shows in
 * what receive yields: a message, an orderly close as a value, or a thrown NetworkFailure. The
 * fixture's /echo route answers what it gets and hands the server's end to the test as peer, so a
 * test can send, abort or reset from the far side. Tasks are run to their end with runTask, or
 * spawned when something must happen while they wait. Whatever ended the connection stays its last
 * word: a receive repeated after the end gives the same kind of outcome.
 */
#include "Support/Net/WebSocket.h"

#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <QPointer>
#include <QTcpServer>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

using Received = std::variant<WebSocketMessage, WebSocketClosed>;

QByteArray textOf(const Received& received)
{
    const auto* message = std::get_if<WebSocketMessage>(&received);
    return message && message->kind == WebSocketMessage::Kind::text ? message->data : QByteArray("(not text)");
}

class WebSockets : public ::testing::Test
{
protected:
    LoopbackServer server;
    WebSocket socket;
    // Set by the server's handler, which may run after the client's open has finished, so tests
    // wait for it to be non-null before using it. Each new /echo connection overwrites it, and it
    // goes null by itself when the socket is destroyed.
    QPointer<QWebSocket> peer;
    // Text messages only: the binary handler echoes without recording.
    QStringList peerReceived;

    // A service that echoes text in upper case and binary as it came, and remembers its socket.
    void SetUp() override
    {
        server.routeWebSocket("/echo", [this](QWebSocket* accepted, const LoopbackRequest&) {
            peer = accepted;
            // The accepted socket is also the context object, so the connections go when it is
            // destroyed and the handlers never run with a dangling pointer.
            QObject::connect(
                accepted, &QWebSocket::textMessageReceived, accepted, [this, accepted](const QString& text) {
                    peerReceived << text;
                    accepted->sendTextMessage(text.toUpper());
                });
            QObject::connect(accepted, &QWebSocket::binaryMessageReceived, accepted,
                [accepted](const QByteArray& data) { accepted->sendBinaryMessage(data); });
        });
    }
};

TEST_F(WebSockets, SendsHeldUntilTheHandshakeGoOutInOrder)
{
    // Nothing is connected yet: these three wait in the socket and leave once open succeeds, text
    // and binary in one common order.
    socket.sendText(QStringLiteral("first"));
    // The length is needed because the first byte is zero; without it the array would end there
    // and be empty.
    socket.sendBinary(QByteArray("\x00\x01\x02", 3));
    socket.sendText(QStringLiteral("grüße"));
    EXPECT_FALSE(socket.isOpen());
    runTask(socket.open(server.webSocketUrl("/echo")));
    EXPECT_TRUE(socket.isOpen());
    EXPECT_EQ(textOf(runTask(socket.receive())), "FIRST");
    const Received binary = runTask(socket.receive());
    ASSERT_TRUE(std::holds_alternative<WebSocketMessage>(binary));
    EXPECT_EQ(std::get<WebSocketMessage>(binary).kind, WebSocketMessage::Kind::binary);
    EXPECT_EQ(std::get<WebSocketMessage>(binary).data, QByteArray("\x00\x01\x02", 3));
    // Upper case turns "ß" into "SS", so five letters come back as six. The comparison is of UTF-8
    // bytes.
    EXPECT_EQ(textOf(runTask(socket.receive())), QStringLiteral("GRÜSSE").toUtf8());
    EXPECT_EQ(peerReceived, (QStringList{QStringLiteral("first"), QStringLiteral("grüße")}));
}

TEST_F(WebSockets, MessagesThatArriveWithNobodyWaitingAreKept)
{
    server.routeWebSocket("/burst", [](QWebSocket* accepted, const LoopbackRequest&) {
        for (int index = 1; index <= 5; ++index)
            accepted->sendTextMessage(QString::number(index));
        accepted->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("done"));
    });
    runTask(socket.open(server.webSocketUrl("/burst")));
    // With the server's side gone before the first receive, the messages and the close can only
    // come from what the client has kept.
    ASSERT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
    for (int index = 1; index <= 5; ++index)
        EXPECT_EQ(textOf(runTask(socket.receive())), QByteArray::number(index));
    // The close is not used up by being received: asking again gives the same code and reason.
    // 1001 is the number of CloseCodeGoingAway.
    for (int again = 0; again < 2; ++again) {
        const Received end = runTask(socket.receive());
        ASSERT_TRUE(std::holds_alternative<WebSocketClosed>(end));
        EXPECT_EQ(std::get<WebSocketClosed>(end).code, 1001);
        EXPECT_EQ(std::get<WebSocketClosed>(end).reason, QStringLiteral("done"));
    }
    EXPECT_FALSE(socket.isOpen());
}

TEST_F(WebSockets, TheHandshakeCarriesHeadersAndQueryAndCanBeRefused)
{
    // The last argument judges the handshake: 0 lets it through, another number is the HTTP status
    // it is refused with.
    server.routeWebSocket(
        "/listen", [](QWebSocket*, const LoopbackRequest&) {},
        [](const LoopbackRequest& handshake) { return handshake.header("Authorization") == "Token good" ? 0 : 401; });
    runTask(socket.open(server.webSocketUrl("/listen?model=nova&rate=16000"), {{"Authorization", "Token good"}}));
    const LoopbackRequest& handshake = server.requestsFor("/listen").value(0);
    EXPECT_EQ(handshake.query.queryItemValue(QStringLiteral("rate")), QStringLiteral("16000"));
    // Sent as "Authorization" and looked up in lower case: header names compare without regard to
    // case.
    EXPECT_EQ(handshake.header("authorization"), "Token good");

    WebSocket refused;
    // A send held for a handshake that then fails must not get in the way of reporting the
    // refusal.
    refused.sendText(QStringLiteral("held"));
    try {
        runTask(refused.open(server.webSocketUrl("/listen"), {{"Authorization", "Token bad"}}));
        ADD_FAILURE() << "the handshake should have been refused";
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(failure.status(), 401);
        EXPECT_EQ(failure.sentence(), QStringLiteral("127.0.0.1 refused the connection (HTTP 401)."));
    }
    EXPECT_FALSE(refused.isOpen());
    // After a refusal a receive must fail too, rather than wait for a message that cannot come or
    // report a close.
    EXPECT_THROW(runTask(refused.receive()), NetworkFailure);

    WebSocket nowhere;
    EXPECT_THROW(runTask(nowhere.open(server.webSocketUrl("/absent"))), NetworkFailure);
    WebSocket plain;
    EXPECT_THROW(runTask(plain.open(QUrl(QStringLiteral("ws://stream.example.com/")))), NetworkFailure);
}

TEST_F(WebSockets, ADroppedConnectionFailsTheWaitingReceive)
{
    runTask(socket.open(server.webSocketUrl("/echo")));
    ASSERT_TRUE(runUntil([&] { return !peer.isNull(); }));
    peer->sendTextMessage(QStringLiteral("last words"));
    // The socket is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, which is gone after this
    // statement although the coroutine still runs.
    auto receiving = spawn([](WebSocket* socket) -> Task<QByteArray> {
        const QByteArray first = textOf(co_await socket->receive());
        // The receive that is meant to fail. Its exception ends the task, so result() throws and
        // the first text is not returned.
        co_await socket->receive();
        co_return first;
    }(&socket));
    ASSERT_TRUE(runUntil([&] { return server.openConnections() == 1; }));
    // An abort sends no close frame, so the client has to report a failure and not a
    // WebSocketClosed.
    peer->abort();
    ASSERT_TRUE(runUntil([&] { return receiving.isDone(); }));
    try {
        receiving.result();
        ADD_FAILURE() << "the receive should have failed";
    } catch (const NetworkFailure& failure) {
        // No HTTP status lies behind a dropped connection, unlike the 401 of a refused handshake.
        EXPECT_EQ(failure.status(), 0);
        EXPECT_EQ(failure.sentence(),
            QStringLiteral("The connection to 127.0.0.1 failed: The remote host closed the connection."));
    }
    EXPECT_THROW(runTask(socket.receive()), NetworkFailure);
}

// The messages and the reset reach the client together: what came before the reset is received before the failure,
// whether the client sends meanwhile or not.
TEST_F(WebSockets, MessagesThatCameJustBeforeADropAreReceivedBeforeItsFailure)
{
    for (const bool sending : {false, true}) {
        SCOPED_TRACE(sending);
        WebSocket client;
        runTask(client.open(server.webSocketUrl("/echo")));
        ASSERT_TRUE(runUntil([&] { return !peer.isNull(); }));
        peer->sendTextMessage(QStringLiteral("final words"));
        resetConnection(*peer);
        // Writing to a connection that was reset can bring up the error before the unread message
        // has been taken.
        if (sending)
            client.sendBinary(QByteArray(640, 'a'));
        EXPECT_EQ(textOf(runTask(client.receive())), "final words");
        EXPECT_THROW(runTask(client.receive()), NetworkFailure);
        // Both passes share peer. Without clearing it, the second pass could find the first pass's
        // socket still there and reset that one.
        peer.clear();
    }
}

TEST_F(WebSockets, AMessageOverTheLimitEndsTheConnectionAfterTheMessagesBeforeIt)
{
    runTask(socket.open(server.webSocketUrl("/echo")));
    ASSERT_TRUE(runUntil([&] { return !peer.isNull(); }));
    // Exactly the limit, which is still accepted. The text below is one character longer, and as
    // each "a" is one byte in UTF-8, it is one byte over.
    const QByteArray largest(qsizetype(WebSocket::largestMessage), 'a');
    peer->sendTextMessage(QStringLiteral("before"));
    peer->sendBinaryMessage(largest);
    peer->sendTextMessage(QString::fromLatin1(largest + 'a'));
    peer->sendTextMessage(QStringLiteral("after"));
    EXPECT_EQ(textOf(runTask(socket.receive())), "before");
    const Received whole = runTask(socket.receive());
    ASSERT_TRUE(std::holds_alternative<WebSocketMessage>(whole));
    EXPECT_EQ(std::get<WebSocketMessage>(whole).data.size(), largest.size());
    try {
        runTask(socket.receive());
        ADD_FAILURE() << "a message over the limit was received";
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(failure.sentence(),
            QStringLiteral("The connection to 127.0.0.1 failed: it sent a message larger than Zindle accepts."));
    }
    // The failure stays, so "after" is never handed out although the peer sent it.
    EXPECT_THROW(runTask(socket.receive()), NetworkFailure);
}

TEST_F(WebSockets, ClosingTwiceIsFineAndEndsAWaitingReceive)
{
    runTask(socket.open(server.webSocketUrl("/echo")));
    auto receiving = spawn(socket.receive());
    // Gives the receive a turn, so that the close meets one that is already waiting.
    runPending();
    socket.close(1000, QStringLiteral("bye"));
    // The second close changes nothing: the reason below is still the first one's.
    socket.close();
    ASSERT_TRUE(runUntil([&] { return receiving.isDone(); }));
    ASSERT_TRUE(std::holds_alternative<WebSocketClosed>(receiving.result()));
    EXPECT_EQ(std::get<WebSocketClosed>(receiving.result()).reason, QStringLiteral("bye"));
    // A send after the close is dropped without an error; the peer's list stays empty even once
    // the connection has ended.
    socket.sendText(QStringLiteral("after the end"));
    EXPECT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
    EXPECT_TRUE(peerReceived.isEmpty());

    WebSocket neverOpened;
    neverOpened.close();
    neverOpened.close();
}

TEST_F(WebSockets, AHandshakeThatNeverCompletesTimesOut)
{
    TestClock clock;
    // Takes the TCP connection but never answers the upgrade request, so the handshake stays open
    // until the timeout.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto opening = spawn(socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(silent.serverPort())), {}, 5s));
    // The clock moves only once the connection has arrived, so the timeout strikes during the
    // handshake. Advancing the test clock spares a real wait of five seconds.
    ASSERT_TRUE(runUntil([&] { return silent.hasPendingConnections(); }));
    clock.advance(5s);
    ASSERT_TRUE(runUntil([&] { return opening.isDone(); }));
    EXPECT_THROW(opening.result(), NetworkFailure);
    EXPECT_FALSE(socket.isOpen());
    auto receiving = spawn(socket.receive());
    ASSERT_TRUE(runUntil([&] { return receiving.isDone(); }));
    EXPECT_THROW(receiving.result(), NetworkFailure) << "a timed-out handshake is no orderly close";
}

TEST_F(WebSockets, CancellingTheOpenAbortsIt)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto opening = spawn(socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(silent.serverPort()))));
    ASSERT_TRUE(runUntil([&] { return silent.hasPendingConnections(); }));
    QTcpSocket* accepted = silent.nextPendingConnection();
    opening.cancel();
    ASSERT_TRUE(runUntil([&] { return opening.isDone(); }));
    // Cancelling is told apart from a network error by its own exception type.
    EXPECT_THROW(opening.result(), TaskCancelled);
    // The server's end goes unconnected only if the client let go of the TCP connection, so this
    // shows that more than the task was ended.
    EXPECT_TRUE(runUntil([&] { return accepted->state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
