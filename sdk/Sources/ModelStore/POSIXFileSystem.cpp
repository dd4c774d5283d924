/*
 * Carries out the store's file operations as direct system calls, converting each path to UTF-8 at
 * the call. No descriptor outlives a method: read() and write() close theirs before they return or
 * report a failed transfer. The queries answer false or nullopt on failure, while read(), write(),
 * makeDirectory() and move() throw.
 */
#include "ModelStore/POSIXFileSystem.h"

#include "ModelStore/ModelStoreError.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvt {
namespace {

QByteArray native(const QString& path)
{
    return path.toUtf8();
}

[[noreturn]] void fail(const char* call, const QString& path)
{
    throw ModelStoreError::io(QLatin1String(call) + QLatin1Char('(') + path + QLatin1Char(')'));
}

} // namespace

bool POSIXFileSystem::exists(const QString& path) const
{
    return ::access(native(path).constData(), F_OK) == 0;
}

std::optional<qint64> POSIXFileSystem::size(const QString& path) const
{
    struct stat status{};
    if (::stat(native(path).constData(), &status) != 0)
        return std::nullopt;
    return qint64(status.st_size);
}

QByteArray POSIXFileSystem::read(const QString& path) const
{
    const int descriptor = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        fail("open", path);
    QByteArray bytes;
    QByteArray buffer(65536, '\0');
    for (;;) {
        // A short read is normal and only 0 marks the end, so a 100000-byte file takes at least
        // three calls.
        const ssize_t count = ::read(descriptor, buffer.data(), size_t(buffer.size()));
        if (count == 0)
            break;
        if (count < 0) {
            ::close(descriptor);
            fail("read", path);
        }
        bytes.append(buffer.constData(), count);
    }
    ::close(descriptor);
    return bytes;
}

void POSIXFileSystem::write(const QString& path, QByteArrayView bytes) const
{
    const int descriptor = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        fail("create", path);
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        // A call may take fewer bytes than asked, and the loop goes on after them. O_TRUNC has
        // already emptied the file, so a failure here leaves it cut short.
        if (written < 1) {
            ::close(descriptor);
            fail("write", path);
        }
        next += written;
        left -= written;
    }
    ::close(descriptor);
}

void POSIXFileSystem::makeDirectory(const QString& path) const
{
    QString built = path.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
    // Makes each level in turn: "/a/b" gives "/a", then "/a/b"; "a/b" gives "./a", then "./a/b".
    // EEXIST passes, so parents may already be there.
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + piece;
        if (::mkdir(native(built).constData(), 0755) != 0 && errno != EEXIST)
            fail("mkdir", built);
    }
}

void POSIXFileSystem::move(const QString& source, const QString& destination) const
{
    // rename() works only within one file system, so both paths must lie on the same one.
    if (::rename(native(source).constData(), native(destination).constData()) != 0)
        throw ModelStoreError::io(QStringLiteral("rename(%1 -> %2)").arg(source, destination));
}

void POSIXFileSystem::remove(const QString& path) const
{
    ::unlink(native(path).constData());
}

} // namespace kvt
