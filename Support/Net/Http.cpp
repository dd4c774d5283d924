#include "Support/Net/Http.h"

#include "Support/Async/Clock.h"
#include "Support/Async/Group.h"
#include "Support/Async/Signal.h"
#include "Support/Files/Files.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zindle {
namespace {

constexpr int redirectLimit = 10;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isLoopbackHost(const QString& host)
{
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// Errors that mean no complete response arrived: the connection, the proxy, TLS, or a transfer cut short. The
// others (404, 500...) come with a status and are the server's answer.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
        error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

QString hostOf(const QUrl& url)
{
    return url.host().isEmpty() ? url.toDisplayString() : url.host();
}

bool sameName(QByteArrayView left, QByteArrayView right)
{
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

void removeHeader(HttpHeaders& headers, QByteArrayView name)
{
    headers.removeIf([name](const auto& header) { return sameName(header.first, name); });
}

// A redirect to another host must not carry what proves who the caller is there.
void dropCredentials(HttpRequest& request)
{
    removeHeader(request.headers, "Authorization");
    removeHeader(request.headers, "Cookie");
    for (const QByteArray& name : std::as_const(request.credentialHeaders))
        removeHeader(request.headers, name);
}

// 303, and 301 or 302 after anything but GET or HEAD, turn into a GET without a body, as browsers do.
void followRedirect(HttpRequest& request, int status, const QUrl& target)
{
    if (target.host().compare(request.url.host(), Qt::CaseInsensitive) != 0)
        dropCredentials(request);
    const bool keepsMethod = status == 307 || status == 308 || request.method == "GET" || request.method == "HEAD";
    if (!keepsMethod) {
        request.method = "GET";
        request.body.clear();
        removeHeader(request.headers, "Content-Type");
        removeHeader(request.headers, "Content-Length");
    }
    request.url = target;
}

QNetworkReply* start(QNetworkAccessManager& network, const HttpRequest& request)
{
    QNetworkRequest wire(request.url);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        wire.setRawHeader(name, value);
    if (request.method == "GET" && request.body.isEmpty())
        return network.get(wire);
    if (request.method == "HEAD")
        return network.head(wire);
    if (request.method == "DELETE" && request.body.isEmpty())
        return network.deleteResource(wire);
    return network.sendCustomRequest(wire, request.method, request.body);
}

// The reply of one hop, deleted on a later turn when the hop ends. Its network manager may delete it first.
class ReplyHandle
{
public:
    explicit ReplyHandle(QNetworkReply* reply) : reply_(reply) {}
    ~ReplyHandle()
    {
        if (reply_)
            reply_->deleteLater();
    }
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;

    QNetworkReply* get() const { return reply_; }
    QNetworkReply* operator->() const { return reply_; }

private:
    QPointer<QNetworkReply> reply_;
};

// Aborts a hop's reply once no byte has moved either way for the limit: the timer starts again whenever headers or
// data arrive or a part of the body goes out, and stops with the hop.
class IdleLimit
{
public:
    IdleLimit(QNetworkReply* reply, std::optional<Clock::Duration> limit) : reply_(reply), limit_(limit)
    {
        if (!limit_)
            return;
        restart();
        const auto moved = [this] { restart(); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &connections_, moved);
        QObject::connect(reply, &QNetworkReply::readyRead, &connections_, moved);
        QObject::connect(reply, &QNetworkReply::uploadProgress, &connections_, moved);
    }
    ~IdleLimit() { clock_.cancel(timer_); }
    IdleLimit(const IdleLimit&) = delete;
    IdleLimit& operator=(const IdleLimit&) = delete;

    bool ranOut() const { return ranOut_; }

private:
    void restart()
    {
        clock_.cancel(timer_);
        timer_ = clock_.schedule(*limit_, [this] {
            ranOut_ = true;
            if (reply_)
                reply_->abort();
        });
    }

    QPointer<QNetworkReply> reply_;
    std::optional<Clock::Duration> limit_;
    Clock& clock_ = Clock::current();
    Clock::TimerId timer_ = 0;
    bool ranOut_ = false;
    QObject connections_; // last, so that the reply's signals stop reaching this before the rest goes
};

// What a reply may hold beyond an answer's limit: with a buffer of only the limit and one byte, a chunked answer
// stalled in the full buffer instead of ending.
constexpr qint64 readMargin = 64 * 1024;

// Aborts a hop's reply once its body is known to pass `largest` bytes, from its length or from what has arrived, so
// that no more than that is ever held.
class AnswerLimit
{
public:
    AnswerLimit(QNetworkReply* reply, qint64 largest) : reply_(reply), largest_(largest)
    {
        reply->setReadBufferSize(largest + readMargin);
        const auto check = [this] { checkSize(); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &connections_, check);
        QObject::connect(reply, &QNetworkReply::readyRead, &connections_, check);
    }
    AnswerLimit(const AnswerLimit&) = delete;
    AnswerLimit& operator=(const AnswerLimit&) = delete;

    bool passed() const { return passed_; }

private:
    void checkSize()
    {
        if (!reply_ || passed_)
            return;
        const qint64 declared = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > largest_ || reply_->bytesAvailable() > largest_) {
            passed_ = true;
            reply_->abort();
        }
    }

    QPointer<QNetworkReply> reply_;
    qint64 largest_;
    bool passed_ = false;
    QObject connections_;
};

// Waits for the reply to end; cancelling the wait aborts it.
Task<void> finished(QPointer<QNetworkReply> reply)
{
    if (reply->isFinished())
        co_return;
    try {
        co_await nextSignal(reply.get(), &QNetworkReply::finished);
    } catch (const TaskCancelled&) {
        if (reply)
            reply->abort();
        throw;
    } catch (const SenderDestroyed&) {
        throw NetworkFailure(QStringLiteral("The connection was closed before the answer arrived."));
    }
}

// Where a download's body goes. It is opened only once a 2xx status is known, so that any other answer leaves the
// destination as it was. It is fed from the reply's signals, where nothing may throw: a failure aborts the reply
// and waits in `failure()` for the task.
class DownloadSink
{
public:
    DownloadSink(QString destination, DownloadProgress progress, qint64 resumeFrom)
        : destination_(std::move(destination)), progress_(std::move(progress)), resumeFrom_(resumeFrom)
    {}
    ~DownloadSink() { close(); }
    DownloadSink(const DownloadSink&) = delete;
    DownloadSink& operator=(const DownloadSink&) = delete;

    // Takes what has arrived of a 2xx body; anything else stays in the reply for the response.
    void take(QNetworkReply& reply) noexcept
    {
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (failure_ || status < 200 || status >= 300)
            return;
        try {
            if (descriptor_ < 0)
                begin(reply, status);
            while (reply.bytesAvailable() > 0) {
                const QByteArray piece = reply.read(256 * 1024);
                write(piece);
                written_ += piece.size();
            }
            if (progress_)
                progress_(written_, total_);
        } catch (...) {
            failure_ = std::current_exception();
            close();
            reply.abort();
        }
    }

    const std::exception_ptr& failure() const { return failure_; }

private:
    void begin(QNetworkReply& reply, int status)
    {
        const bool appends = status == 206 && resumeFrom_ > 0;
        if (appends && resumedAt(reply) != resumeFrom_) {
            throw NetworkFailure(QStringLiteral("The server resumed the download of %1 at the wrong place.")
                    .arg(reply.url().fileName()));
        }
        const QByteArray path = QFile::encodeName(destination_);
        descriptor_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        // An existing file keeps its mode through open(), so it is set again.
        if (descriptor_ < 0 || ::fchmod(descriptor_, 0600) != 0 ||
            ::ftruncate(descriptor_, appends ? resumeFrom_ : 0) != 0 || ::lseek(descriptor_, 0, SEEK_END) < 0)
            failWrite();
        written_ = appends ? resumeFrom_ : 0;
        const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
        total_ = length > 0 ? written_ + length : -1;
    }

    // The first byte of a 206 answer, from "Content-Range: bytes 100-199/200".
    static qint64 resumedAt(const QNetworkReply& reply)
    {
        const QByteArray range = reply.rawHeader("Content-Range").trimmed();
        if (!range.startsWith("bytes "))
            return -1;
        bool ok = false;
        const qint64 first = range.mid(6, range.indexOf('-') - 6).trimmed().toLongLong(&ok);
        return ok ? first : -1;
    }

    void write(QByteArrayView data)
    {
        const char* next = data.data();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t written = ::write(descriptor_, next, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                failWrite();
            next += written;
            left -= written;
        }
    }

    [[noreturn]] void failWrite()
    {
        throw FileFailure(
            QStringLiteral("Cannot write %1: %2").arg(destination_, QString::fromLocal8Bit(std::strerror(errno))));
    }

    void close()
    {
        if (descriptor_ >= 0)
            ::close(std::exchange(descriptor_, -1));
    }

    QString destination_;
    DownloadProgress progress_;
    qint64 resumeFrom_;
    int descriptor_ = -1;
    qint64 written_ = 0;
    qint64 total_ = -1;
    std::exception_ptr failure_;
};

// A jar that takes no cookie and offers none, so that one answer's cookies never ride on the next request.
class RefusingCookieJar : public QNetworkCookieJar
{
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

HttpResponse responseOf(QNetworkReply& reply)
{
    HttpResponse response;
    response.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply.rawHeaderPairs();
    response.body = reply.readAll();
    response.url = reply.url();
    return response;
}

} // namespace

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return {};
}

bool isPermittedServiceUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return true;
    return (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) && isLoopbackHost(url.host());
}

HttpClient::HttpClient(HttpCookies cookies) : network_(std::make_unique<QNetworkAccessManager>())
{
    if (cookies == HttpCookies::refused)
        network_->setCookieJar(new RefusingCookieJar); // the manager owns it
}

HttpClient::~HttpClient() = default;

namespace {

constexpr qint64 downloadBufferBytes = 4 << 20;

// One request and the redirects it leads to, streaming into `sink` when there is one.
Task<HttpResponse> exchange(QNetworkAccessManager* network, HttpRequest request, DownloadSink* sink)
{
    for (int redirects = 0;; ++redirects) {
        if (!isPermittedServiceUrl(request.url))
            throw NetworkFailure(
                QStringLiteral("Zindle does not connect to %1 without encryption.").arg(hostOf(request.url)));
        const ReplyHandle reply(start(*network, request));
        if (sink) {
            // Bounded, so that a body arriving faster than the disk takes it waits in the socket, not in memory.
            reply->setReadBufferSize(downloadBufferBytes);
            QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                [sink, reply = reply.get()] { sink->take(*reply); });
        }
        const IdleLimit idle(reply.get(), request.idleTimeout);
        std::optional<AnswerLimit> size;
        if (!sink)
            size.emplace(reply.get(), request.largestAnswer);
        co_await finished(reply.get());
        if (idle.ranOut())
            throw NetworkFailure(QStringLiteral("The connection to %1 stalled: nothing arrived for %2 seconds.")
                    .arg(hostOf(request.url))
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(*request.idleTimeout).count()));
        if (size && size->passed())
            throw NetworkFailure(
                QStringLiteral("%1 sent an answer larger than Zindle accepts.").arg(hostOf(request.url)));
        if (sink) {
            sink->take(*reply.get());
            if (sink->failure())
                std::rethrow_exception(sink->failure());
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0 || isTransportError(reply->error())) {
            throw NetworkFailure(
                QStringLiteral("Could not reach %1: %2.").arg(hostOf(request.url), reply->errorString()));
        }
        const QByteArray location = reply->rawHeader("Location");
        if (!isRedirect(status) || location.isEmpty())
            co_return responseOf(*reply.get());
        if (redirects == redirectLimit)
            throw NetworkFailure(QStringLiteral("%1 redirected too many times.").arg(hostOf(request.url)));
        followRedirect(request, status, request.url.resolved(QUrl::fromEncoded(location)));
    }
}

} // namespace

Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    const auto limit = request.timeout;
    const QString host = hostOf(request.url);
    co_return co_await withTimeout(limit, exchange(network_.get(), std::move(request), nullptr),
        NetworkFailure(QStringLiteral("%1 took too long to answer.").arg(host)));
}

Task<HttpResponse> HttpClient::download(
    HttpRequest request, QString destination, DownloadProgress progress, qint64 resumeFrom)
{
    DownloadSink sink(std::move(destination), std::move(progress), resumeFrom);
    if (resumeFrom > 0)
        request.headers.append({"Range", "bytes=" + QByteArray::number(resumeFrom) + '-'});
    const auto limit = request.timeout;
    const QString host = hostOf(request.url);
    co_return co_await withTimeout(limit, exchange(network_.get(), std::move(request), &sink),
        NetworkFailure(QStringLiteral("%1 took too long to answer.").arg(host)));
}

} // namespace zindle
