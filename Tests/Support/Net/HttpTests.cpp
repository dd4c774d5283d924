/*
 * Sends real requests over loopback connections and checks what HttpClient makes of the answers,
 * of broken connections and of time limits. A test sets up routes, then either runs a request to
 * its end with runTask, or starts it with spawn and turns the run loop until a condition holds.
 * Tests of the limits create a TestClock before the request and move it by hand, step by step, so
 * that minutes pass without waiting. The tests of downloads add a destination file and a route
 * that can resume, and compare the file byte by byte.
 */
#include "Support/Files/Files.h"
#include "Support/Net/Http.h"

#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

// The letters repeat every 26 bytes, so data that is lost or lands ten bytes off differs from what
// is expected; a single repeated byte would hide that.
QByteArray bytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int index = 0; index < size; ++index)
        data[index] = char('a' + index % 26);
    return data;
}

// The status starts out zeroed, so a path that cannot be examined gives 0, which no check here
// expects.
int modeOf(const QString& path)
{
    struct stat status = {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return int(status.st_mode & 07777);
}

// What a failed request said, or nothing if it succeeded.
template <class T>
std::optional<QString> failureOf(Task<T> task)
{
    // Only a Failure becomes a sentence. Any other exception passes through and fails the test
    // that called.
    try {
        runTask(std::move(task));
    } catch (const Failure& failure) {
        return failure.sentence();
    }
    return std::nullopt;
}

class Http : public ::testing::Test
{
protected:
    // "/slow" answers 300 bytes in three pieces, each after a pause of 4 s.
    void routeSlowAnswer()
    {
        // The pieces are due 4, 8 and 12 s after the request; the limits in the tests below are
        // chosen around these times.
        server.route("GET", "/slow", [](const LoopbackRequest&) {
            LoopbackResponse response = LoopbackResponse::text(bytes(300));
            response.pieces = 3;
            response.pause = 4s;
            return response;
        });
    }

    // Declared before the client, so that it is destroyed after it.
    LoopbackServer server;
    HttpClient client;
};

TEST_F(Http, AnswersOfAnyStatusAreResponses)
{
    server.route("POST", "/echo", [](const LoopbackRequest& request) {
        // The status comes from the query, so one route can give them all.
        LoopbackResponse response =
            LoopbackResponse::json(request.body, request.query.queryItemValue(QStringLiteral("status")).toInt());
        response.headers.append({"X-Seen", request.header("x-token")});
        return response;
    });
    // An error status is an answer like any other: send returns it with its body, and the caller
    // decides through isSuccess. An exception is kept for the case in which no answer came.
    for (const int status : {200, 201, 400, 404, 429, 500, 503}) {
        const HttpResponse response =
            runTask(client.send({.url = server.url(QStringLiteral("/echo?status=%1").arg(status)),
                .method = "POST",
                .headers = {{"X-Token", "t1"}, {"Content-Type", "application/json"}},
                .body = R"({"n":1})"}));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, R"({"n":1})");
        // Names of headers match in any case: this one was sent as "X-Seen", and the next is asked
        // for in capitals.
        EXPECT_EQ(response.header("x-seen"), "t1");
        EXPECT_EQ(response.header("CONTENT-TYPE"), "application/json");
        EXPECT_EQ(response.isSuccess(), status < 300);
    }
    // One request for each of the seven statuses, so 429 and 503 were not tried again behind the
    // caller's back.
    ASSERT_EQ(server.requests().size(), 7);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/echo"));
}

TEST_F(Http, AnAnswerPastItsLimitIsAbandonedWhetherItsLengthIsKnownOrNot)
{
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        for (const int extra : {0, 1}) {
            // The handler refers to variables of the loops. That holds because each round sets the
            // route anew before it sends.
            server.route("GET", "/answer", [&](const LoopbackRequest&) {
                LoopbackResponse response = LoopbackResponse::text(bytes(1000 + extra));
                // With a length the excess can be told from the head; a chunked answer does not
                // give one, so its bytes have to be counted as they come.
                response.chunked = chunked;
                response.pieces = 4;
                return response;
            });
            HttpRequest request{.url = server.url("/answer")};
            // The limit itself is still allowed: 1,000 bytes arrive whole, and 1,001 are refused.
            request.largestAnswer = 1000;
            if (extra == 0) {
                EXPECT_EQ(runTask(client.send(request)).body, bytes(1000));
            } else {
                // The sentence names the host without its port.
                EXPECT_EQ(failureOf(client.send(request)),
                    QStringLiteral("127.0.0.1 sent an answer larger than Zindle accepts."));
            }
        }
    }
}

TEST_F(Http, CookiesSetByAnAnswerReturnOnlyToAClientThatKeepsThem)
{
    server.route("GET", "/visit", [](const LoopbackRequest&) {
        LoopbackResponse response = LoopbackResponse::text("ok");
        response.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "visitor=v1; Path=/"));
        return response;
    });
    for (const auto& [cookies, expected] :
        {std::pair{HttpCookies::kept, QByteArray("visitor=v1")}, std::pair{HttpCookies::refused, QByteArray()}}) {
        // A new client for each case, so that no cookie is carried over from the other one.
        HttpClient cookieClient(cookies);
        // The first visit brings the cookie, and the second shows whether it is sent back.
        runTask(cookieClient.send({.url = server.url("/visit")}));
        runTask(cookieClient.send({.url = server.url("/visit")}));
        EXPECT_EQ(server.requests().last().header("Cookie"), expected);
    }
}

TEST_F(Http, MethodsAndChunkedBodiesArriveWhole)
{
    for (const QByteArray method : {"GET", "HEAD", "PUT", "DELETE", "PATCH"}) {
        server.route(method, "/thing", [method](const LoopbackRequest& request) {
            // The answer repeats the method and the body, so "PUT:payload" proves that both
            // arrived unchanged.
            LoopbackResponse response = LoopbackResponse::text(method + ":" + request.body);
            // An answer to HEAD has no body, so there is nothing to send in chunks.
            response.chunked = method != "HEAD";
            response.pieces = 3;
            return response;
        });
        const QByteArray body = method == "GET" || method == "HEAD" ? QByteArray() : QByteArray("payload");
        const HttpResponse response =
            runTask(client.send({.url = server.url("/thing"), .method = method, .body = body}));
        EXPECT_EQ(response.status, 200);
        // For HEAD the client has to finish after the headers and not wait for a body.
        EXPECT_EQ(response.body, method == "HEAD" ? QByteArray() : method + ":" + body);
    }
}

TEST_F(Http, NoAnswerIsANetworkFailure)
{
    const RefusingPort refusing;
    EXPECT_THROW(runTask(client.send({.url = refusing.url()})), NetworkFailure);

    server.route("GET", "/cut", [](const LoopbackRequest&) {
        LoopbackResponse response = LoopbackResponse::text(bytes(10000));
        // The connection closes after 5,000 of 10,000 bytes. The part that came must not pass for
        // a complete answer.
        response.cutAfter = 5000;
        return response;
    });
    server.route("GET", "/cutChunks", [](const LoopbackRequest&) {
        LoopbackResponse response = LoopbackResponse::text(bytes(10000));
        response.chunked = true;
        // Four chunks of 2,500 bytes each, so the second spans 2,500 to 5,000 and the cut at 4,000
        // falls inside it.
        response.pieces = 4;
        // Inside the second chunk: a cut at a chunk's very end, before its line break, Qt at times takes for the end
        // of the body when the close comes in the same read.
        response.cutAfter = 4000;
        return response;
    });
    EXPECT_THROW(runTask(client.send({.url = server.url("/cut")})), NetworkFailure);
    EXPECT_THROW(runTask(client.send({.url = server.url("/cutChunks")})), NetworkFailure);
}

TEST_F(Http, PlainHttpGoesOnlyToLoopback)
{
    // The sentence shows that the address was refused for its lack of encryption, and not that a
    // connection was tried and failed.
    const auto failure = failureOf(client.send({.url = QUrl(QStringLiteral("http://example.com/"))}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, QStringLiteral("Zindle does not connect to example.com without encryption."));
    // The rule has to hold at every hop. If it were checked for the first address alone, a
    // permitted server could lead the client to an unencrypted one.
    server.route(
        "GET", "/away", [](const LoopbackRequest&) { return LoopbackResponse::redirect("http://example.com/x"); });
    EXPECT_THROW(runTask(client.send({.url = server.url("/away")})), NetworkFailure);
}

TEST(ServiceUrls, AllowEncryptionAnywhereAndPlainTextOnlyToLoopback)
{
    const struct
    {
        const char* url;
        bool permitted;
    } cases[] = {{"https://api.example.com/v1", true}, {"wss://stream.example.com", true},
        {"HTTPS://API.EXAMPLE.COM", true}, {"http://api.example.com", false}, {"ws://stream.example.com", false},
        {"http://127.0.0.1:8080/x", true}, {"http://127.8.9.10/", true}, {"ws://[::1]:9000/", true},
        {"http://localhost:3000", true}, {"http://localhost.example.com", false}, {"http://128.0.0.1", false},
        {"http://[::2]/", false}, {"ftp://127.0.0.1/", false}, {"file:///etc/passwd", false}, {"https://", false},
        {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isPermittedServiceUrl(QUrl(QString::fromLatin1(c.url))), c.permitted) << c.url;
}

TEST_F(Http, RedirectsToAnotherHostDropCredentials)
{
    // 127.0.0.1 and localhost are the same server under two host names.
    QUrl elsewhere = server.url("/landing");
    // Only the host changes. The port stays, so the request still reaches this server.
    elsewhere.setHost(QStringLiteral("localhost"));
    server.route("GET", "/start", [](const LoopbackRequest&) { return LoopbackResponse::redirect("/same", 301); });
    server.route("GET", "/same",
        [elsewhere](const LoopbackRequest&) { return LoopbackResponse::redirect(elsewhere.toEncoded(), 307); });
    server.route("GET", "/landing", [](const LoopbackRequest&) { return LoopbackResponse::text("here"); });

    // Authorization and Cookie count as credentials without being named. Another header has to be
    // listed by the request, as nothing in its name tells the client; the list matches in any
    // case.
    const HttpResponse response = runTask(client.send({.url = server.url("/start"),
        .headers = {{"Authorization", "Bearer secret"}, {"Cookie", "session=1"}, {"X-Api-Key", "key"},
            {"Accept", "text/plain"}},
        .credentialHeaders = {"x-api-key"}}));
    EXPECT_EQ(response.body, "here");
    // The response carries the address that answered in the end, not the one that was asked.
    EXPECT_EQ(response.url, elsewhere);
    ASSERT_EQ(server.requests().size(), 3);
    const LoopbackRequest& sameHost = server.requests()[1];
    EXPECT_EQ(sameHost.header("Authorization"), "Bearer secret");
    EXPECT_EQ(sameHost.header("X-Api-Key"), "key");
    // Everything secret has to be gone at the new host, while Accept below is kept: the headers
    // are filtered and not all thrown away.
    const LoopbackRequest& otherHost = server.requests()[2];
    EXPECT_EQ(otherHost.header("Authorization"), QByteArray());
    EXPECT_EQ(otherHost.header("Cookie"), QByteArray());
    EXPECT_EQ(otherHost.header("X-Api-Key"), QByteArray());
    EXPECT_EQ(otherHost.header("Accept"), "text/plain");
}

TEST_F(Http, RedirectsKeepOrDropTheBodyAsTheirStatusSays)
{
    server.route(
        "POST", "/see-other", [](const LoopbackRequest&) { return LoopbackResponse::redirect("/result", 303); });
    server.route(
        "POST", "/temporary", [](const LoopbackRequest&) { return LoopbackResponse::redirect("/result", 307); });
    // Two routes share the path and differ in their method, so the answer tells which method
    // arrived and with what body.
    server.route(
        "GET", "/result", [](const LoopbackRequest& request) { return LoopbackResponse::text("GET " + request.body); });
    server.route("POST", "/result",
        [](const LoopbackRequest& request) { return LoopbackResponse::text("POST " + request.body); });
    const auto post = [&](const QString& path) {
        return runTask(client.send({.url = server.url(path), .method = "POST", .body = "form"})).body;
    };
    // 303 turns the POST into a GET without a body, so nothing follows the word; 307 repeats both
    // the method and the body.
    EXPECT_EQ(post(QStringLiteral("/see-other")), "GET ");
    EXPECT_EQ(post(QStringLiteral("/temporary")), "POST form");
}

TEST_F(Http, FollowsTenRedirectsButNotEleven)
{
    server.route("GET", "/hop/*", [](const LoopbackRequest& request) {
        // Drops the five characters of "/hop/", so "/hop/10" gives 10. Each hop counts down by
        // one, so starting at 10 takes ten redirects before the answer at 0, and starting at 11
        // takes one too many.
        const int left = request.path.sliced(5).toInt();
        if (left == 0)
            return LoopbackResponse::text("arrived");
        return LoopbackResponse::redirect("/hop/" + QByteArray::number(left - 1));
    });
    EXPECT_EQ(runTask(client.send({.url = server.url("/hop/10")})).body, "arrived");
    EXPECT_THROW(runTask(client.send({.url = server.url("/hop/11")})), NetworkFailure);
}

TEST_F(Http, TheTimeLimitCoversTheWholeExchange)
{
    TestClock clock;
    routeSlowAnswer();
    // Each piece comes within the limit, but all three do not.
    auto request = spawn(client.send({.url = server.url("/slow"), .timeout = 10s}));
    // Time may move only once the request has reached the server, since the pauses between the
    // pieces are counted from its answer.
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
    // Pieces come at 4 and 8 s, and the limit falls at 10 s, before the third at 12 s. A limit
    // that started again with each piece would not have run out.
    clock.advance(4s);
    clock.advance(4s);
    clock.advance(2s);
    ASSERT_TRUE(runUntil([&] { return request.isDone(); }));
    EXPECT_THROW(request.result(), NetworkFailure);
    // A request that ran out of time also closes its connection and does not leave the server
    // sending.
    EXPECT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(Http, ASlowAnswerWithinTheTimeLimitArrives)
{
    TestClock clock;
    routeSlowAnswer();
    // One second more than the 12 s that the three pieces take.
    auto patient = spawn(client.send({.url = server.url("/slow"), .timeout = 13s}));
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
    for (int piece = 0; piece < 3; ++piece) {
        // The timer for the next piece is set only after the piece before it has gone out. Moving
        // the clock sooner would spend 4 s with no piece due, and the limit would come before the
        // last one.
        ASSERT_TRUE(runUntil([&] { return clock.pendingTimers() == 2; })); // the limit and the next piece
        clock.advance(4s);
    }
    ASSERT_TRUE(runUntil([&] { return patient.isDone(); }));
    EXPECT_EQ(patient.result().body, bytes(300));
}

TEST_F(Http, AnAnswerThatStallsEndsAtTheIdleLimit)
{
    TestClock clock;
    // The head and a few bytes of the body, and then nothing more on a connection that stays open.
    QTcpServer stalling;
    ASSERT_TRUE(stalling.listen(QHostAddress::LocalHost));
    // Becomes null when the socket is deleted, so the checks below do not touch a dead object.
    QPointer<QTcpSocket> socket;
    bool answered = false;
    QObject::connect(&stalling, &QTcpServer::newConnection, [&] {
        socket = stalling.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&] {
            socket->readAll();
            // Promises 1,000 bytes and sends 15, so the client has reason to go on waiting.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nthe first bytes");
            answered = true;
        });
    });
    // The idle limit is the shorter one. Moving the clock by 60 s reaches it and not the 90 s for
    // the whole exchange, and the sentence checked below tells the two apart.
    auto request = spawn(client.send({.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(stalling.serverPort())),
        .timeout = 90s,
        .idleTimeout = 60s}));
    // Only once the request has been answered: a request given up before it was sent leaves its connection open
    // for the next one, and the socket would never close.
    ASSERT_TRUE(runUntil([&] { return answered && socket && socket->bytesToWrite() == 0; }));
    clock.advance(60s);
    ASSERT_TRUE(runUntil([&] { return request.isDone(); }));
    try {
        request.result();
        ADD_FAILURE() << "a stalled answer arrived";
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(
            failure.sentence(), QStringLiteral("The connection to 127.0.0.1 stalled: nothing arrived for 60 seconds."));
    }
    // The client has to close the connection itself, as the server's side does not. The socket is
    // then either deleted or unconnected.
    EXPECT_TRUE(runUntil([&] { return !socket || socket->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(Http, CancellingAbortsTheRequest)
{
    server.route("GET", "/forever", [](const LoopbackRequest&) {
        LoopbackResponse response = LoopbackResponse::text("never");
        // There is no test clock here, so this is an hour of real time: the answer cannot arrive
        // before the request is cancelled.
        response.pause = 1h;
        return response;
    });
    auto request = spawn(client.send({.url = server.url("/forever")}));
    // Cancels only when the server has the request, so that a running exchange is aborted and not
    // one that had yet to start.
    ASSERT_TRUE(runUntil([&] { return server.openConnections() == 1 && server.requests().size() == 1; }));
    request.cancel();
    ASSERT_TRUE(runUntil([&] { return request.isDone(); }));
    // Cancelling has a type of its own, so that a caller can tell it from a connection that
    // failed.
    EXPECT_THROW(request.result(), TaskCancelled);
    EXPECT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
}

// Adds a destination file and a route that serves the same content whole, or from the place that a
// Range header asks for.
class Download : public Http
{
protected:
    TemporaryFolder folder{QStringLiteral("download-")};
    QString destination = folder.filePath(QStringLiteral("model.bin"));
    QByteArray content = bytes(100'000);

    void SetUp() override
    {
        // The handler reads the content and the shift when a request comes, so a test can still
        // change them after this has run.
        server.route("GET", "/model.bin", [this](const LoopbackRequest& request) {
            const QByteArray range = request.header("Range");
            if (!range.startsWith("bytes="))
                return LoopbackResponse{.status = 200, .body = content, .pieces = 5};
            // "bytes=40000-" loses its first six characters and its dash, which leaves 40000. An
            // open range like this one is all that the route understands.
            const qsizetype from = range.sliced(6).chopped(1).toLongLong();
            // The last position is inclusive: from 40,000 of 100,000 bytes the header says "bytes
            // 40000-99999/100000". The shift moves the header and the body together, so the answer
            // is honest about its wrong place.
            return LoopbackResponse{.status = 206,
                .headers = {{"Content-Range",
                    "bytes " + QByteArray::number(from + shift) + '-' + QByteArray::number(content.size() - 1) + '/' +
                        QByteArray::number(content.size())}},
                .body = content.sliced(from + shift)};
        });
    }

    qsizetype shift = 0; // a server that resumes at the wrong place
};

TEST_F(Download, StreamsTheBodyToAPrivateFileWithProgress)
{
    std::vector<std::pair<qint64, qint64>> progress;
    const HttpResponse response = runTask(client.download({.url = server.url("/model.bin")}, destination,
        [&](qint64 received, qint64 total) { progress.emplace_back(received, total); }));
    EXPECT_EQ(response.status, 200);
    // The bytes went to the file and are not held in memory as well.
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(readWholeFile(destination), content);
    EXPECT_EQ(modeOf(destination), 0600);
    ASSERT_FALSE(progress.empty());
    // The last report has both numbers at 100,000, so a progress bar ends full.
    EXPECT_EQ(progress.back(), (std::pair<qint64, qint64>(content.size(), content.size())));
    // Pairs compare by their first number, so a sorted list means that the count of received bytes
    // did not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(Download, ASteadyTransferOutlastsTheIdleLimit)
{
    TestClock clock;
    server.route("GET", "/steady",
        [this](const LoopbackRequest&) { return LoopbackResponse{.body = content, .pieces = 5, .pause = 40s}; });
    qint64 received = 0;
    // The whole transfer of 200 s fits into 300 s. The idle limit would run out at 60 s, between
    // the first two pieces, if each piece did not start it again.
    auto download = spawn(client.download({.url = server.url("/steady"), .timeout = 300s, .idleTimeout = 60s},
        destination, [&](qint64 bytes, qint64) { received = bytes; }));
    // Each piece comes 40 s after the one before: 200 s in all, never 60 s without data.
    for (qint64 piece = 1; piece <= 5; ++piece) {
        // Three timers: the limit for the whole, the idle limit and the server's next piece.
        // Moving the clock before all of them are set would miss one.
        ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1 && clock.pendingTimers() == 3; }));
        clock.advance(40s);
        // Each piece brings 20,000 of the 100,000 bytes. The client has to have counted it before
        // time moves on, or the idle limit would still run from the piece before.
        ASSERT_TRUE(runUntil([&] { return received == piece * content.size() / 5; }));
    }
    ASSERT_TRUE(runUntil([&] { return download.isDone(); }));
    EXPECT_EQ(download.result().status, 200);
    EXPECT_EQ(readWholeFile(destination), content);
}

TEST_F(Download, ResumesAPartialFileWhenTheServerSendsTheRest)
{
    // The partial file starts out readable by others, so the mode checked at the end shows that
    // resuming makes it private too.
    writeFileAtomically(destination, content.first(40'000), FileMode::shared);
    std::pair<qint64, qint64> last;
    // The last argument is the number of bytes already there, and the request asks the server to
    // go on from that place.
    const HttpResponse response = runTask(client.download(
        {.url = server.url("/model.bin")}, destination,
        [&](qint64 received, qint64 total) { last = {received, total}; }, 40'000));
    EXPECT_EQ(response.status, 206);
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=40000-");
    EXPECT_EQ(readWholeFile(destination), content);
    // Progress counts the 40,000 bytes from before, so it ends at 100,000 and not at the 60,000
    // that were transferred.
    EXPECT_EQ(last, (std::pair<qint64, qint64>(content.size(), content.size())));
    EXPECT_EQ(modeOf(destination), 0600);
}

TEST_F(Download, AServerThatIgnoresTheRangeReplacesTheFile)
{
    server.route("GET", "/whole", [this](const LoopbackRequest&) { return LoopbackResponse{.body = content}; });
    writeFileAtomically(destination, "stale partial bytes");
    // 19 is the length of the stale bytes. The status 200 says that the body is the whole file, so
    // it has to replace them; appending would leave them in front of the content.
    EXPECT_EQ(runTask(client.download({.url = server.url("/whole")}, destination, {}, 19)).status, 200);
    EXPECT_EQ(readWholeFile(destination), content);
}

TEST_F(Download, AResumeAtTheWrongPlaceFailsRatherThanCorruptTheFile)
{
    // The server is asked for byte 40,000 and answers from 40,010. Appending that would leave out
    // ten bytes and shift everything after them.
    shift = 10;
    writeFileAtomically(destination, content.first(40'000));
    auto resume = client.download({.url = server.url("/model.bin")}, destination, {}, 40'000);
    EXPECT_THROW(runTask(std::move(resume)), NetworkFailure);
    // The partial file stays exactly as it was, so a later attempt can still resume from it.
    EXPECT_EQ(readWholeFile(destination), content.first(40'000));
}

TEST_F(Download, OtherAnswersLeaveTheDestinationAlone)
{
    server.route(
        "GET", "/missing", [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"error":"gone"})", 404); });
    server.route("GET", "/moved", [](const LoopbackRequest&) { return LoopbackResponse::redirect("/model.bin"); });
    writeFileAtomically(destination, "previous");
    const HttpResponse missing = runTask(client.download({.url = server.url("/missing")}, destination));
    EXPECT_EQ(missing.status, 404);
    // The body of an error comes back in the response, where the caller can read the reason, and
    // does not go to the file.
    EXPECT_EQ(missing.body, R"({"error":"gone"})");
    EXPECT_EQ(readWholeFile(destination), "previous");

    // The redirect's own answer is not written either; the file changes only with the answer at
    // the end of the chain.
    EXPECT_EQ(runTask(client.download({.url = server.url("/moved")}, destination)).status, 200);
    EXPECT_EQ(readWholeFile(destination), content);
}

TEST_F(Download, AnUnwritableDestinationIsAFileFailure)
{
    const QString nowhere = folder.filePath(QStringLiteral("absent/model.bin"));
    // The server's side is in order, so the failure is one of files and not of the network, and a
    // caller can report the right cause.
    EXPECT_THROW(runTask(client.download({.url = server.url("/model.bin")}, nowhere)), FileFailure);
    // The transfer is given up as well: no connection stays open for a body that has nowhere to
    // go.
    EXPECT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
}

} // namespace
