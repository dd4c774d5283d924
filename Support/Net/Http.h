#pragma once
// Awaitable HTTP on Qt's network stack. A reply with any status, 4xx and 5xx included, is a response, not an error;
// only a request that got no response (no connection, a broken transfer, a time limit, a refused address) throws
// NetworkFailure. Cancelling the awaiting task aborts the request. Redirects are followed up to a limit, and headers
// that carry credentials are dropped when a redirect leaves the original host. Certificates are always checked.
// An HttpClient belongs to the thread that made it (in practice the main thread).

#include "Support/Async/Task.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace zindle {

class NetworkFailure : public Failure
{
public:
    explicit NetworkFailure(QString sentence, int status = 0) : Failure(std::move(sentence)), status_(status) {}

    // The HTTP status with which a server refused a web-socket handshake; 0 for every other failure.
    int status() const { return status_; }

private:
    int status_;
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    QByteArray body;
    // The whole exchange, from the request to the last byte of the response.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // The longest the exchange may go without a byte moving either way, from its start or the last data; none when
    // absent. It lets a long but steady transfer run while ending one that stalled.
    std::optional<std::chrono::milliseconds> idleTimeout;
    // Headers dropped when a redirect leads to another host; "Authorization" and "Cookie" always are.
    QList<QByteArray> credentialHeaders;
    // The longest body that send() takes: reading stops once an answer passes it, which fails with NetworkFailure.
    // Far more than any service's answer to the app; downloads, which go to a file, have no such limit.
    qint64 largestAnswer = 2 << 20;
};

struct HttpResponse
{
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    QUrl url; // after redirects

    // The first header of that name, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool isSuccess() const { return status >= 200 && status < 300; }
};

// Progress of a download: bytes written so far, and the total when the server said (else -1).
using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

// Whether the client keeps the cookies that servers set and sends them back, for the client's life.
enum class HttpCookies { kept, refused };

class HttpClient
{
public:
    explicit HttpClient(HttpCookies cookies = HttpCookies::kept);
    ~HttpClient();

    Task<HttpResponse> send(HttpRequest request);

    // Streams a 2xx body to `destination` (created or truncated, mode 600) as it arrives, so that memory stays
    // flat for any size. With `resumeFrom` > 0 it asks for the rest of a partial file and appends to it when the
    // server answers 206. The response's body is empty; a non-2xx response leaves `destination` untouched and its
    // body in the response.
    Task<HttpResponse> download(
        HttpRequest request, QString destination, DownloadProgress progress = {}, qint64 resumeFrom = 0);

private:
    std::unique_ptr<QNetworkAccessManager> network_;
};

// Whether a service address may be used: https anywhere, plain http only to a loopback host.
bool isPermittedServiceUrl(const QUrl& url);

} // namespace zindle
