#pragma once
// A small HTTP and web-socket server on 127.0.0.1 that tests use to play a remote service. Routes answer by method
// and path; each handler sees the request and returns a response, which may come in chunks, slowly, or cut off in
// the middle. Web-socket routes hand the accepted socket to their handler, or refuse the handshake with a status.
// Every request, handshakes included, is recorded. Pauses run on the current Clock, so with a TestClock installed
// a slow response moves only when the test advances it. Main thread only.
//
//     LoopbackServer server;
//     server.route("GET", "/v1/models", [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"a":1})"); });
//     HttpClient().send({.url = server.url("/v1/models")});

#include "Support/Async/Clock.h"
#include "Support/Net/Http.h"

#include <QAnyStringView>
#include <QObject>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpSocket;
class QWebSocket;

namespace zindle::testing {

struct LoopbackRequest
{
    QByteArray method;
    QString path; // decoded, without the query
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;

    // The first header of that name, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

struct LoopbackResponse
{
    int status = 200;
    HttpHeaders headers; // Content-Length or Transfer-Encoding is added
    QByteArray body;

    // How the body goes out: in `pieces` parts of about equal size, each after `pause`, as chunks of the chunked
    // encoding when `chunked`. With `cutAfter` >= 0 the connection closes once that many bytes of the body are out.
    int pieces = 1;
    Clock::Duration pause{0};
    bool chunked = false;
    qsizetype cutAfter = -1;

    static LoopbackResponse json(QByteArray body, int status = 200);
    static LoopbackResponse text(QByteArray body, int status = 200);
    static LoopbackResponse redirect(QByteArray location, int status = 302);
};

class LoopbackServer
{
public:
    using Handler = std::function<LoopbackResponse(const LoopbackRequest&)>;
    // Answers a handshake before it is accepted: 0 accepts, any other number refuses with that HTTP status.
    using HandshakeCheck = std::function<int(const LoopbackRequest&)>;
    // Receives each accepted socket and the handshake that opened it. The server owns the socket and deletes it
    // once it disconnects: keep it in a QPointer.
    using WebSocketHandler = std::function<void(QWebSocket* socket, const LoopbackRequest& handshake)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // A path ending in "*" matches every path that begins with the rest. A later route for the same method and path
    // replaces the earlier one. Requests that no route takes get 404.
    void route(QByteArray method, QAnyStringView path, Handler handler);
    void routeWebSocket(QAnyStringView path, WebSocketHandler handler, HandshakeCheck check = {});

    // "http://127.0.0.1:PORT" + path, and the same with "ws".
    QUrl url(QAnyStringView path = u"/") const;
    QUrl webSocketUrl(QAnyStringView path = u"/") const;

    // Connections that clients hold open now, web sockets included: a client that aborts or closes lowers it.
    int openConnections() const;

    // Every request so far, in the order they arrived.
    const QList<LoopbackRequest>& requests() const;
    // Those for one path.
    QList<LoopbackRequest> requestsFor(QAnyStringView path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A port of 127.0.0.1 where a connection is refused for as long as this lives: a socket holds the port without
// listening, so that no other test's server can take it meanwhile, as one could take a port that was closed again.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    quint16 port() const { return port_; }
    // http://127.0.0.1:<port><path>
    QUrl url(const QString& path = QStringLiteral("/")) const;

private:
    int descriptor_ = -1;
    quint16 port_ = 0;
};

// Writes out what the peer holds and waits until the client's system has acknowledged every byte of it (at most 10
// s), so that a reset or an abort that follows drops nothing that was written before it.
bool awaitDelivered(QWebSocket& peer);
// Ends an accepted connection with a reset, once what was written before it is delivered, as a service that aborts
// its socket does: closed with data unread, or set to linger for no time, a socket sends a reset in place of an
// orderly end, and the client's next write fails.
void resetConnection(QWebSocket& peer);

} // namespace zindle::testing
