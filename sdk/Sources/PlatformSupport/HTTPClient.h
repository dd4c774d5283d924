#pragma once
// The SDK's minimal HTTP client, a face on Support/Net: one request, and status, headers and body back as plain
// values. No retries, no authentication, no streaming; the status is not judged, so a 404 or a 500 is a response.
// Redirects are followed. Each call makes its own client on the awaiting thread, which needs an event loop; calls
// may run side by side from any such thread. Cancelling the awaiting task aborts the request (TaskCancelled).

#include "Support/Async/Task.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kvt {

struct HTTPResponse
{
    int status = 0;
    std::vector<std::pair<QString, QString>> headers;
    QByteArray body;

    // The body as UTF-8, invalid sequences replaced.
    QString text() const { return QString::fromUtf8(body); }
    // The first header of that name under ASCII case folding; other letters must match exactly.
    std::optional<QString> header(const QString& name) const;
};

class HTTPClientError : public std::exception
{
public:
    enum class Kind { requestFailed, unsupportedPlatform, invalidURL };

    explicit HTTPClientError(Kind kind, QString detail = {});

    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    Kind kind_;
    QString detail_;
    QByteArray utf8_;
};

zindle::Task<HTTPResponse> httpRequest(
    QString method, QString url, std::optional<QByteArray> body, std::optional<QString> contentType);
zindle::Task<HTTPResponse> httpGET(QString url);
zindle::Task<HTTPResponse> httpPOST(QString url, QByteArray body, QString contentType);

} // namespace kvt
