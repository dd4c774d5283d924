/*
 * Hashes a file's bytes in chunks through one OpenSSL context, so that memory use stays at one
 * buffer whatever the file's size.
 */
#include "Support/Files/FileDigest.h"

#include "Support/Files/Files.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace zindle {

namespace {

constexpr qint64 hashReadBytes = 4 * 1024 * 1024;

} // namespace

QString fileSha256(const QString& path, const std::stop_token& stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileFailure(QStringLiteral("A model file could not be read."));
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    QByteArray buffer(hashReadBytes, Qt::Uninitialized);
    while (true) {
        // Looked at before each read, so a stop request waits for at most one chunk to be read and
        // hashed.
        if (stop.stop_requested())
            throw TaskCancelled();
        const qint64 count = file.read(buffer.data(), hashReadBytes);
        if (count < 0)
            throw FileFailure(QStringLiteral("A model file could not be read."));
        // Zero marks the end: a 10 MiB file can come as 4, 4 and 2 MiB, then 0. An empty file gets
        // here at once and yields the digest of no bytes.
        if (count == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.constData(), std::size_t(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace zindle
