#pragma once
// What the cloud client needs of the product backend for a signed-in user: one authorised JSON request to one of
// its functions. The account's backend client implements it (a fresh bearer token, the client key, its sentences
// for refusals); tests use a stand-in. Main thread only.

#include "Support/Async/Task.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zindle {

class CloudBackend
{
public:
    virtual ~CloudBackend() = default;
    // POSTs `body` to `path` below the backend's address with the signed-in user's token and returns the body of a
    // 2xx answer; throws the backend's ZindleError sentence otherwise.
    virtual Task<QByteArray> authorizedPost(QString path, QJsonObject body) = 0;
};

} // namespace zindle
