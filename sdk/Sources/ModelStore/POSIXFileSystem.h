#pragma once
// POSIXFileSystem: the model store's file system on plain POSIX calls, for hosts without Qt's file classes. Paths go
// to the system as UTF-8 unchanged; failures are ModelStoreError::io naming the call and the path. It lists no
// folders and hashes a file by reading it whole. An immutable value, any thread.

#include "ModelStore/FileSystem.h"

namespace kvt {

class POSIXFileSystem final : public FileSystem
{
public:
    explicit POSIXFileSystem(QString cacheRoot) : cacheRoot_(std::move(cacheRoot)) {}

    bool exists(const QString& path) const override;
    std::optional<qint64> size(const QString& path) const override;
    QByteArray read(const QString& path) const override;
    // Creates or truncates the file in place (mode 644).
    void write(const QString& path, QByteArrayView bytes) const override;
    void makeDirectory(const QString& path) const override;
    // One rename: the destination is replaced only when the move succeeds.
    void move(const QString& source, const QString& destination) const override;
    // Unlinks a file; a folder stays.
    void remove(const QString& path) const override;
    QString defaultCacheRoot() const override { return cacheRoot_; }

private:
    QString cacheRoot_;
};

} // namespace kvt
