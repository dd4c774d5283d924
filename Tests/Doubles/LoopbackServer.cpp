/*
 * Plays an HTTP/1.1 server on the loopback interface whose answers can be delayed, split or cut
 * short. A connection goes from accept() to read(), which gathers one request, records it and
 * passes it through answer() to respond(); deliverRest() then writes the body piece by piece and
 * closes. A request to upgrade leaves this path in upgrade(), which hands the socket to a
 * QWebSocketServer, and acceptWebSocket() brings it back to its route's handler. All of this runs
 * on Qt's signals and the current Clock. The remaining code works on socket descriptors: a port
 * that refuses connections, a wait for acknowledgement and a reset.
 */
#include "LoopbackServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <map>
#include <stdexcept>
#include <unordered_map>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle::testing {
namespace {

bool sameName(QByteArrayView left, QByteArrayView right)
{
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

// The first of several equal headers wins. A missing header and one sent empty both give an empty
// value.
QByteArray firstHeader(const HttpHeaders& headers, QByteArrayView name)
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return {};
}

QByteArray reasonPhrase(int status)
{
    static const std::map<int, QByteArray> phrases{{101, "Switching Protocols"}, {200, "OK"}, {201, "Created"},
        {204, "No Content"}, {206, "Partial Content"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {408, "Request Timeout"}, {409, "Conflict"}, {413, "Content Too Large"}, {416, "Range Not Satisfiable"},
        {422, "Unprocessable Content"}, {429, "Too Many Requests"}, {500, "Internal Server Error"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
    const auto found = phrases.find(status);
    // A status outside the table still gets a word to fill the status line: 418 goes out as "418
    // Status".
    return found == phrases.end() ? QByteArray("Status") : found->second;
}

// The request line and headers of `head` (which ends before the blank line); nothing if they are malformed.
std::optional<LoopbackRequest> parseHead(QByteArrayView head)
{
    // Lines are split at the line feed alone; trimmed() then takes off the carriage return.
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3)
        return std::nullopt;
    LoopbackRequest request;
    request.method = requestLine[0];
    const QUrl target = QUrl::fromEncoded(requestLine[1]);
    // Routes are compared with the decoded path, so a request for "/a%20b" is matched by a route
    // for "/a b".
    request.path = target.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(target);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray& line = lines[index];
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is passed over and does not fail the
        // request. The first colon divides, so "A: b:c" gives the name "A" and the value "b:c".
        if (colon > 0)
            request.headers.append({line.first(colon).trimmed(), line.sliced(colon + 1).trimmed()});
    }
    return request;
}

bool pathMatches(const QString& pattern, const QString& path)
{
    if (pattern.endsWith(u'*'))
        return path.startsWith(QStringView(pattern).chopped(1));
    return pattern == path;
}

// Finds the route for `path`: an exact one, the latest added, or else the one with the longest prefix.
template <class Route>
const Route* bestRoute(const std::vector<Route>& routes, const QString& path, auto accepts)
{
    const Route* best = nullptr;
    for (auto route = routes.rbegin(); route != routes.rend(); ++route) {
        if (!accepts(*route) || !pathMatches(route->path, path))
            continue;
        if (route->path == path)
            return &*route;
        if (!best || route->path.size() > best->path.size())
            best = &*route;
    }
    return best;
}

// A response on its way out, piece by piece.
struct Delivery
{
    QPointer<QTcpSocket> socket;
    QList<QByteArray> pieces;
    Clock::Duration pause;
    bool chunked;
    qsizetype cutAfter;
    qsizetype sent = 0;
    qsizetype next = 0;
};

// Writes one piece, shortened if the cut falls inside or at the end of it. A chunk announces its
// full size even then: a 10-byte chunk cut after 4 goes out as "a", four bytes and no closing line
// break, so the client can tell that data is missing.
void writePiece(QTcpSocket& socket, Delivery& delivery, QByteArray piece)
{
    const qsizetype announced = piece.size();
    const bool cuts = delivery.cutAfter >= 0 && delivery.sent + piece.size() >= delivery.cutAfter;
    if (cuts)
        piece.truncate(delivery.cutAfter - delivery.sent);
    delivery.sent += piece.size();
    // An empty piece must not be framed as a chunk, because a chunk of size 0 would end the body
    // early.
    if (delivery.chunked && announced > 0)
        socket.write(QByteArray::number(announced, 16) + "\r\n" + (cuts ? piece : piece + "\r\n"));
    else
        socket.write(piece);
}

// Pauses still to come, cancelled with the server so that a response paused on the system clock does not outlive it.
struct ScheduledPause
{
    Clock* clock;
    Clock::TimerId timer;
};

using ScheduledPauses = std::shared_ptr<std::vector<ScheduledPause>>;

// Sends the remaining pieces, calling itself after each, and closes the connection when none are
// left or the cut is reached. The pause comes before every piece, the first included: three pieces
// with a pause of 100 ms leave at 100, 200 and 300 ms, and the close follows the third at once. A
// `cutAfter` of 0 closes right after the head.
void deliverRest(std::shared_ptr<Delivery> delivery, ScheduledPauses pauses)
{
    QTcpSocket* socket = delivery->socket;
    if (!socket)
        return;
    if (delivery->next == delivery->pieces.size() ||
        (delivery->cutAfter >= 0 && delivery->sent >= delivery->cutAfter)) {
        // The closing chunk is left out whenever a cut was asked for, so a chunked body that was
        // cut never looks complete.
        if (delivery->chunked && delivery->cutAfter < 0)
            socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const auto sendNext = [delivery, pauses] {
        // The client may have gone during the pause, and the socket with it.
        if (!delivery->socket)
            return;
        writePiece(*delivery->socket, *delivery, delivery->pieces[delivery->next++]);
        deliverRest(delivery, pauses);
    };
    if (delivery->pause.count() > 0) {
        Clock& clock = Clock::current();
        // The clock is noted beside the timer so that the destructor can tell whether it is still
        // the current one.
        pauses->push_back({&clock, clock.schedule(delivery->pause, sendNext)});
    } else {
        sendNext();
    }
}

QList<QByteArray> splitBody(const QByteArray& body, int pieces)
{
    QList<QByteArray> parts;
    pieces = std::max(1, pieces);
    // Rounds up, so the last pieces may be shorter or empty: 5 bytes in 2 pieces give 3 and 2, and
    // 2 bytes in 4 give 1, 1, 0 and 0. An empty piece writes nothing but still takes its pause.
    const qsizetype size = (body.size() + pieces - 1) / pieces;
    for (int index = 0; index < pieces; ++index)
        parts << body.mid(index * size, size);
    return parts;
}

} // namespace

QByteArray LoopbackRequest::header(QByteArrayView name) const
{
    return firstHeader(headers, name);
}

LoopbackResponse LoopbackResponse::json(QByteArray body, int status)
{
    return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

LoopbackResponse LoopbackResponse::text(QByteArray body, int status)
{
    return {.status = status, .headers = {{"Content-Type", "text/plain; charset=utf-8"}}, .body = std::move(body)};
}

LoopbackResponse LoopbackResponse::redirect(QByteArray location, int status)
{
    return {.status = status, .headers = {{"Location", std::move(location)}}};
}

struct LoopbackServer::Impl
{
    struct Route
    {
        QByteArray method;
        QString path;
        Handler handler;
    };
    struct WebSocketRoute
    {
        QString path;
        WebSocketHandler handler;
        HandshakeCheck check;
    };
    // What is known of a request whose head has arrived but not yet all of its body.
    struct Incoming
    {
        LoopbackRequest request;
        qsizetype headLength = 0;
        qsizetype bodyLength = 0;
    };

    QTcpServer server;
    // Does not listen itself; it performs the handshake on sockets that upgrade() hands to it.
    QWebSocketServer webSockets{QStringLiteral("loopback"), QWebSocketServer::NonSecureMode};
    std::vector<Route> routes;
    std::vector<WebSocketRoute> webSocketRoutes;
    QList<LoopbackRequest> requests;
    int openConnections = 0;
    std::unordered_map<QTcpSocket*, Incoming> incoming;
    // Carries the request and its route across the handshake, since the QWebSocket that comes out
    // is a new object. The peer's port is what both sides of that step have in common.
    std::unordered_map<quint16, std::pair<LoopbackRequest, const WebSocketRoute*>> handshakes; // by peer port

    ScheduledPauses pauses = std::make_shared<std::vector<ScheduledPause>>();

    // A test clock uninstalls itself when it goes, and its timers with it; only the current clock is asked.
    ~Impl()
    {
        for (const ScheduledPause& pause : *pauses) {
            if (pause.clock == &Clock::current())
                pause.clock->cancel(pause.timer);
        }
    }

    Impl()
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] { accept(); });
        QObject::connect(&webSockets, &QWebSocketServer::newConnection, &webSockets, [this] { acceptWebSocket(); });
        // No port is named, so the system picks a free one, which url() then reads from the
        // server.
        if (!server.listen(QHostAddress::LocalHost))
            qFatal("The loopback server cannot listen: %s", qPrintable(server.errorString()));
    }

    void accept()
    {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(*socket); });
            track(socket);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The map is keyed by address, so the entry has to go with the socket; a later socket
            // at the same address would otherwise take up its half-read request.
            QObject::connect(socket, &QObject::destroyed, &server, [this, socket] { incoming.erase(socket); });
        }
    }

    // Counts a connection until it closes; a web socket takes over the count of the connection it came from.
    void track(QObject* connection)
    {
        ++openConnections;
        // Tied to the object's destruction, which follows the disconnect through deleteLater(), so
        // the count falls only once the event loop has run the deletion.
        QObject::connect(connection, &QObject::destroyed, &server, [this] { --openConnections; });
    }

    void read(QTcpSocket& socket)
    {
        auto found = incoming.find(&socket);
        if (found == incoming.end()) {
            // The bytes are only peeked at: an incomplete head is looked at again when more
            // arrives, and a web socket handshake must still be in the socket when
            // QWebSocketServer takes it over.
            const QByteArray buffered = socket.peek(socket.bytesAvailable());
            const qsizetype headEnd = buffered.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            std::optional<LoopbackRequest> request = parseHead(QByteArrayView(buffered).first(headEnd));
            if (!request) {
                socket.write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket.disconnectFromHost();
                return;
            }
            if (sameName(request->header("Upgrade"), "websocket")) {
                upgrade(socket, std::move(*request));
                return;
            }
            // A missing Content-Length reads as 0, so such a request is complete as soon as its
            // head is.
            const qsizetype bodyLength = request->header("Content-Length").toLongLong();
            // The 4 is the blank line that ends the head, which has to be skipped together with it
            // before the body is read.
            found = incoming.emplace(&socket, Incoming{std::move(*request), headEnd + 4, bodyLength}).first;
        }
        Incoming& pending = found->second;
        if (socket.bytesAvailable() < pending.headLength + pending.bodyLength)
            return;
        socket.skip(pending.headLength);
        pending.request.body = socket.read(pending.bodyLength);
        // Moved out first, because erasing the entry ends the life of `pending`.
        LoopbackRequest request = std::move(pending.request);
        incoming.erase(found);
        // One connection serves one request, as the "Connection: close" in the answer says, so
        // later bytes must not start another.
        socket.disconnect(&socket, &QTcpSocket::readyRead, nullptr, nullptr);
        // Recorded before the handler runs, so the handler finds its own request in the list, and
        // requests without a route are listed as well.
        requests.append(request);
        respond(socket, request, answer(request));
    }

    LoopbackResponse answer(const LoopbackRequest& request) const
    {
        // The method is part of the match, so a path routed only for another method ends in 404,
        // not 405.
        const Route* route =
            bestRoute(routes, request.path, [&](const Route& candidate) { return candidate.method == request.method; });
        if (!route)
            return LoopbackResponse::text("No route for " + request.method + ' ' + request.path.toUtf8(), 404);
        return route->handler(request);
    }

    void respond(QTcpSocket& socket, const LoopbackRequest& request, const LoopbackResponse& response)
    {
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        // The length is that of the whole body even when the response will be cut or answers a
        // HEAD request. A 10-byte body cut after 4 still announces 10, which is how the client
        // notices the loss.
        if (response.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket.write(head);
        auto delivery = std::make_shared<Delivery>(Delivery{.socket = &socket,
            .pieces = request.method == "HEAD" ? QList<QByteArray>{} : splitBody(response.body, response.pieces),
            .pause = response.pause,
            .chunked = response.chunked,
            .cutAfter = response.cutAfter});
        deliverRest(std::move(delivery), pauses);
    }

    void upgrade(QTcpSocket& socket, LoopbackRequest request)
    {
        requests.append(request);
        const WebSocketRoute* route =
            bestRoute(webSocketRoutes, request.path, [](const WebSocketRoute&) { return true; });
        // A check answers 0 to let the handshake go on, or the HTTP status to refuse it with. A
        // route without a check accepts everyone.
        const int refusal = !route ? 404 : route->check ? route->check(request) : 0;
        if (refusal != 0) {
            // The head was only peeked at and read() is still connected, so it is taken out here;
            // left in place, the next arrival of data would parse the same request again.
            socket.readAll();
            respond(socket, request, LoopbackResponse::text(reasonPhrase(refusal), refusal));
            return;
        }
        // From here QWebSocketServer alone handles the socket. Dropping every connection also
        // drops the one that would have lowered the count on destruction, so the count is lowered
        // by hand; acceptWebSocket() counts the web socket anew.
        socket.disconnect(&socket, nullptr, nullptr, nullptr);
        --openConnections;
        handshakes[socket.peerPort()] = {std::move(request), route};
        webSockets.handleConnection(&socket);
    }

    void acceptWebSocket()
    {
        while (QWebSocket* socket = webSockets.nextPendingConnection()) {
            // Makes the TCP server the owner, so a web socket still open when the server goes is
            // deleted with it.
            socket->setParent(&server);
            track(socket);
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // Extracting removes the entry, which leaves the port free for a later connection to
            // use again.
            const auto handshake = handshakes.extract(socket->peerPort());
            if (handshake.empty()) {
                socket->abort();
                continue;
            }
            const auto& [request, route] = handshake.mapped();
            route->handler(socket, request);
        }
    }
};

LoopbackServer::LoopbackServer() : impl_(std::make_unique<Impl>())
{}

LoopbackServer::~LoopbackServer() = default;

void LoopbackServer::route(QByteArray method, QAnyStringView path, Handler handler)
{
    impl_->routes.push_back({std::move(method), path.toString(), std::move(handler)});
}

void LoopbackServer::routeWebSocket(QAnyStringView path, WebSocketHandler handler, HandshakeCheck check)
{
    impl_->webSocketRoutes.push_back({path.toString(), std::move(handler), std::move(check)});
}

QUrl LoopbackServer::url(QAnyStringView pathAndQuery) const
{
    const QString path = pathAndQuery.toString();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(impl_->server.serverPort());
    // Without a question mark the index is -1, for which left() gives the whole string. "/a?b=1"
    // is split into the path "/a" and the query "b=1".
    const qsizetype query = path.indexOf(u'?');
    url.setPath(path.left(query));
    if (query >= 0)
        url.setQuery(path.sliced(query + 1));
    return url;
}

QUrl LoopbackServer::webSocketUrl(QAnyStringView path) const
{
    // Web sockets arrive on the same port as plain requests, so only the scheme differs.
    QUrl address = url(path);
    address.setScheme(QStringLiteral("ws"));
    return address;
}

int LoopbackServer::openConnections() const
{
    return impl_->openConnections;
}

const QList<LoopbackRequest>& LoopbackServer::requests() const
{
    return impl_->requests;
}

QList<LoopbackRequest> LoopbackServer::requestsFor(QAnyStringView path) const
{
    QList<LoopbackRequest> found;
    for (const LoopbackRequest& request : impl_->requests) {
        // Compares the whole decoded path without its query; a trailing star has no meaning here.
        if (QAnyStringView::compare(request.path, path) == 0)
            found << request;
    }
    return found;
}

// Binds to port 0, so the system picks a free port, and reads the choice back with getsockname().
// The socket is never made to listen, so connections to the port are refused, while holding it
// open keeps the port from being given to another program.
RefusingPort::RefusingPort() : descriptor_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("No port of 127.0.0.1 could be held");
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    ::close(descriptor_);
}

QUrl RefusingPort::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

namespace {

// The descriptor of the accepted connection whose two ends are the peer's, or -1.
int descriptorOf(const QWebSocket& peer)
{
    // QDir::System is needed for sockets to be listed, as their links in this directory lead to no
    // real file.
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        const int fd = entry.toInt();
        sockaddr_in local{};
        sockaddr_in remote{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
            continue;
        // The call before wrote the size of its result into `length`, so it is set again. A
        // listening socket has no peer and drops out here.
        length = sizeof remote;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) != 0)
            continue;
        // Both ports have to match because a client in the same process has a descriptor for the
        // other end. With the server on 5000 and the client on 40000, one end reads 5000 and
        // 40000, the other 40000 and 5000.
        if (ntohs(local.sin_port) == peer.localPort() && ntohs(remote.sin_port) == peer.peerPort())
            return fd;
    }
    return -1;
}

} // namespace

// Waits, for up to 10 seconds, until the peer's system has acknowledged all that was written. This
// blocks the thread without running the event loop, which the acknowledgement does not need. It
// says nothing of whether the receiving program has read the data. False means that data could not
// be flushed, the time ran out or the descriptor was not found.
bool awaitDelivered(QWebSocket& peer)
{
    if (!peer.flush() && peer.bytesToWrite() > 0)
        return false;
    const int fd = descriptorOf(peer);
    const QDeadlineTimer deadline(10000);
    int unacknowledged = 0;
    // SIOCOUTQ gives the bytes in the send queue that are not yet acknowledged, so 0 means that
    // all have arrived.
    while (fd >= 0 && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return fd >= 0;
}

void resetConnection(QWebSocket& peer)
{
    // A socket that lingers for no time drops what it has not yet sent: the reset comes after what was written.
    awaitDelivered(peer);
    if (const int fd = descriptorOf(peer); fd >= 0) {
        // Lingering switched on with a time of 0 makes the close send a reset in place of the
        // usual orderly end. It has to be set before abort() closes the descriptor.
        const linger none{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &none, sizeof none);
    }
    peer.abort();
}

} // namespace zindle::testing
