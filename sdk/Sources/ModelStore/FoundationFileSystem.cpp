/*
 * Does the model store's disk work with Qt's file classes, two support helpers and a plain rename,
 * and turns the failures it detects into ModelStoreError::io. The one field, the optional cache
 * root, is set in the constructor and only read afterwards, so the const methods share no changing
 * state. Digests are computed from fixed-size reads instead of a whole-file read.
 */
#include "ModelStore/FoundationFileSystem.h"

#include "ModelStore/ModelStore.h"
#include "ModelStore/ModelStoreError.h"
#include "ModelStore/SHA256.h"

#include "Support/Files/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace kvt {
namespace {

constexpr qint64 digestChunkBytes = 1 << 20;

} // namespace

FoundationFileSystem::FoundationFileSystem(std::optional<QString> cacheRoot)
{
    // An empty text is dropped here, so defaultCacheRoot needs to test only whether a value is
    // present.
    if (cacheRoot && !cacheRoot->isEmpty())
        cacheRoot_ = std::move(cacheRoot);
}

bool FoundationFileSystem::exists(const QString& path) const
{
    return QFileInfo::exists(path);
}

std::optional<qint64> FoundationFileSystem::size(const QString& path) const
{
    const QFileInfo info(path);
    // A missing file gives nothing rather than 0, because QFileInfo would report 0 for it, the
    // same as for an empty file.
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

QByteArray FoundationFileSystem::read(const QString& path) const
{
    try {
        return zindle::readWholeFile(path);
    } catch (const zindle::FileFailure& failure) {
        throw ModelStoreError::io(failure.sentence());
    }
}

void FoundationFileSystem::write(const QString& path, QByteArrayView bytes) const
{
    try {
        zindle::writeFileAtomically(path, bytes, zindle::FileMode::shared);
    } catch (const zindle::FileFailure& failure) {
        throw ModelStoreError::io(failure.sentence());
    }
}

void FoundationFileSystem::makeDirectory(const QString& path) const
{
    // mkpath also returns true when the folder is already there, which the interface counts as
    // success.
    if (!QDir().mkpath(path))
        throw ModelStoreError::io(QStringLiteral("mkdir(%1)").arg(path));
}

void FoundationFileSystem::move(const QString& source, const QString& destination) const
{
    // One rename replaces the destination at once, and leaves it in place when the move fails.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) != 0)
        throw ModelStoreError::io(QStringLiteral("rename(%1 -> %2)").arg(source, destination));
}

void FoundationFileSystem::remove(const QString& path) const
{
    const QFileInfo info(path);
    // A link is removed itself, never what it points at.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

QString FoundationFileSystem::defaultCacheRoot() const
{
    if (cacheRoot_)
        return *cacheRoot_;
    const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
    // A relative value is ignored, as the XDG convention asks: "cache" falls through to ~/.cache,
    // while "/var/c" is used.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(xdg)))
        return QFile::decodeName(xdg);
    return QDir::homePath() + QStringLiteral("/.cache");
}

QStringList FoundationFileSystem::listDirectory(const QString& path) const
{
    // Hidden is needed to see names that start with a dot. The order is whatever the disk gives,
    // so a caller that needs a stable order must sort; a missing folder gives an empty list.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

FileDigest FoundationFileSystem::digest(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ModelStoreError::io(QStringLiteral("cannot open ") + path);
    SHA256 hash;
    QByteArray chunk(digestChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 count = file.read(chunk.data(), chunk.size());
        // A negative count is a read error and 0 is the end of the file. A file of 2.5 MiB takes
        // reads of 1048576, 1048576 and 524288 bytes, and only that many bytes of the chunk are
        // hashed each time.
        if (count < 0)
            throw ModelStoreError::io(QStringLiteral("read(%1)").arg(path));
        if (count == 0)
            break;
        total += count;
        hash.update(QByteArrayView(chunk.constData(), count));
    }
    // The size is the count of bytes hashed, so size and digest describe the same content even if
    // the file grew after it was opened.
    return {total, SHA256::hex(hash.finalize())};
}

StoredModel StoredModel::platformLocal(QString rootPath)
{
    return StoredModel(std::move(rootPath), std::make_shared<FoundationFileSystem>());
}

} // namespace kvt
