/*
 * Turns a method, a URL and an optional body into one request and copies the answer into an
 * HTTPResponse. The GET and POST helpers only fill in the arguments of httpRequest, which checks
 * the address before it makes a client and turns a network failure into an HTTPClientError.
 */
#include "PlatformSupport/HTTPClient.h"

#include "Support/Net/Http.h"

#include <QUrl>

namespace kvt {
namespace {

bool asciiCaseEqual(const QString& left, const QString& right)
{
    // Compares UTF-8 bytes and folds only A to Z, so the locale plays no part. The sizes are
    // compared first because the loop indexes both arrays by the length of one.
    const QByteArray a = left.toUtf8();
    const QByteArray b = right.toUtf8();
    if (a.size() != b.size())
        return false;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

QString describe(HTTPClientError::Kind kind, const QString& detail)
{
    switch (kind) {
    case HTTPClientError::Kind::requestFailed:
        return QStringLiteral("requestFailed: ") + detail;
    case HTTPClientError::Kind::unsupportedPlatform:
        return QStringLiteral("unsupportedPlatform");
    case HTTPClientError::Kind::invalidURL:
        return QStringLiteral("invalidURL");
    }
    return detail;
}

} // namespace

std::optional<QString> HTTPResponse::header(const QString& name) const
{
    for (const auto& [key, value] : headers) {
        if (asciiCaseEqual(key, name))
            return value;
    }
    return std::nullopt;
}

// utf8_ is declared last and so initialised last, when kind_ and detail_ can already be read.
// Building the text here gives what() a pointer that stays valid as long as the error object.
HTTPClientError::HTTPClientError(Kind kind, QString detail)
    : kind_(kind), detail_(std::move(detail)), utf8_(describe(kind_, detail_).toUtf8())
{}

zindle::Task<HTTPResponse> httpRequest(
    QString method, QString url, std::optional<QByteArray> body, std::optional<QString> contentType)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
        throw HTTPClientError(HTTPClientError::Kind::invalidURL);
    zindle::HttpRequest request;
    request.url = parsed;
    request.method = method.toUtf8();
    request.timeout = std::chrono::seconds(60);
    if (body)
        request.body = *body;
    if (contentType)
        request.headers.append({"Content-Type", contentType->toUtf8()});
    // The client lives in the coroutine's frame and so survives the suspension in send.
    zindle::HttpClient client;
    zindle::HttpResponse response;
    try {
        response = co_await client.send(std::move(request));
    } catch (const zindle::NetworkFailure& failure) {
        throw HTTPClientError(HTTPClientError::Kind::requestFailed, failure.sentence());
    }
    HTTPResponse result{response.status, {}, response.body};
    // Order and repeated names are kept, which is what lets header() return the first match.
    for (const auto& [name, value] : response.headers)
        result.headers.emplace_back(QString::fromUtf8(name), QString::fromUtf8(value));
    co_return result;
}

zindle::Task<HTTPResponse> httpGET(QString url)
{
    return httpRequest(QStringLiteral("GET"), std::move(url), std::nullopt, std::nullopt);
}

zindle::Task<HTTPResponse> httpPOST(QString url, QByteArray body, QString contentType)
{
    return httpRequest(QStringLiteral("POST"), std::move(url), std::move(body), std::move(contentType));
}

} // namespace kvt
