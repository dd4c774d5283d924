#pragma once
// FoundationFileSystem: the model store's file system on the platform's file calls. Writes replace a file only when
// the new one is complete, a move is one rename, removal takes whole folders, and digests stream the file in 1 MiB
// reads, so hashing a model of several gigabytes needs one chunk of memory. Failures are ModelStoreError::io. The
// cache root, when none is given, is $XDG_CACHE_HOME, else ~/.cache. An immutable value, any thread.

#include "ModelStore/FileSystem.h"

namespace kvt {

class FoundationFileSystem final : public FileSystem
{
public:
    // An empty cache root counts as none.
    explicit FoundationFileSystem(std::optional<QString> cacheRoot = std::nullopt);

    bool exists(const QString& path) const override;
    std::optional<qint64> size(const QString& path) const override;
    QByteArray read(const QString& path) const override;
    void write(const QString& path, QByteArrayView bytes) const override;
    void makeDirectory(const QString& path) const override;
    void move(const QString& source, const QString& destination) const override;
    void remove(const QString& path) const override;
    QString defaultCacheRoot() const override;
    QStringList listDirectory(const QString& path) const override;
    FileDigest digest(const QString& path) const override;

private:
    std::optional<QString> cacheRoot_;
};

} // namespace kvt
