#pragma once
// FileSystem: everything the model store does to the disk. Paths are plain texts. Implementations: the platform's
// (FoundationFileSystem), plain POSIX calls (POSIXFileSystem) and the stand-ins of tests. Every call blocks; the
// store makes them off the main thread, so an implementation must be safe to call from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvt {

struct FileDigest
{
    qint64 size = 0;
    QString sha256; // 64 lower-case hexadecimal digits
};

class FileSystem
{
public:
    virtual ~FileSystem() = default;

    virtual bool exists(const QString& path) const = 0;
    virtual std::optional<qint64> size(const QString& path) const = 0;
    virtual QByteArray read(const QString& path) const = 0;
    // Creates or replaces the file.
    virtual void write(const QString& path, QByteArrayView bytes) const = 0;
    // Creates the folder and every missing parent; an existing folder is no failure.
    virtual void makeDirectory(const QString& path) const = 0;
    // Replaces the destination. When the move fails, whatever was at the destination is still there.
    virtual void move(const QString& source, const QString& destination) const = 0;
    // Deletes the item; never fails.
    virtual void remove(const QString& path) const = 0;
    // Where the store keeps repositories when a spec names no folder.
    virtual QString defaultCacheRoot() const = 0;
    // The names of the folder's entries; by default none.
    virtual QStringList listDirectory(const QString& path) const { return {}; }
    // The file's size and SHA-256; by default of the whole file read at once.
    virtual FileDigest digest(const QString& path) const;
};

} // namespace kvt
