/*
 * Writes, reads and tidies files, and provides folders and temporary files that only the current
 * user may enter. A write goes to a hidden temporary file beside its target and is then renamed
 * over it, so readers see either the old contents or the new. The prefix, random part and suffix
 * of that name are shared with the cleanup, which finds leftovers by them. POSIX failures become
 * FileFailure through errno, so errno must survive until the message is built.
 */
#include "Support/Files/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zindle {
namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString& what, const QString& path)
{
    throw FileFailure(QStringLiteral("%1 %2: %3").arg(what, path, systemError()));
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// One write may take fewer bytes than asked: if 6 of 10 are taken, next moves on by 6 and left
// becomes 4. Empty data succeeds without a call. On false, errno still holds the cause.
bool writeAll(int descriptor, QByteArrayView data)
{
    const char* next = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

// mkostemps replaces exactly six X characters, and removeStaleTemporaryFiles counts on the same
// length.
constexpr int uniqueLength = 6;

QString temporaryPrefix(const QFileInfo& target)
{
    return QLatin1Char('.') + target.fileName() + QLatin1Char('.');
}

const QString& temporarySuffix()
{
    static const QString suffix = QStringLiteral(".tmp");
    return suffix;
}

// mkstemp with a name of our choosing around the random part.
int createUnique(const QString& folder, const QString& prefix, const QString& suffix, QString* created)
{
    // For notes.json the pattern is .notes.json.XXXXXX.tmp. mkostemps writes the chosen name into
    // this buffer, and needs the suffix length in encoded bytes, here 4, to find the X characters.
    QByteArray pattern =
        nativePath(folder + QLatin1Char('/') + prefix + QString(uniqueLength, QLatin1Char('X')) + suffix);
    // mkostemps creates the file mode 600.
    const int descriptor = mkostemps(pattern.data(), int(nativePath(suffix).size()), O_CLOEXEC);
    if (descriptor >= 0)
        *created = QFile::decodeName(pattern);
    return descriptor;
}

} // namespace

void writeFileAtomically(const QString& path, QByteArrayView data, FileMode mode)
{
    const QFileInfo target(path);
    QString temporary;
    const int descriptor = createUnique(target.absolutePath(), temporaryPrefix(target), temporarySuffix(), &temporary);
    if (descriptor < 0)
        fail(QStringLiteral("Cannot create a file beside"), path);
    // Closing and unlinking may change errno, so the first failure's value is put back before fail
    // reads it.
    const auto discard = [&](const QString& what) {
        const int saved = errno;
        ::close(descriptor);
        ::unlink(nativePath(temporary).constData());
        errno = saved;
        fail(what, path);
    };
    if (!writeAll(descriptor, data))
        discard(QStringLiteral("Cannot write"));
    // Only the complete file may be readable by others.
    if (::fchmod(descriptor, mode == FileMode::ownerOnly ? 0600 : 0644) != 0)
        discard(QStringLiteral("Cannot set the permissions of"));
    // Flushed before the rename; otherwise a crash could leave the target's name on a file whose
    // data never reached the disk.
    if (::fsync(descriptor) != 0)
        discard(QStringLiteral("Cannot flush"));
    // Does not go through discard, which would close the descriptor a second time.
    if (::close(descriptor) != 0) {
        ::unlink(nativePath(temporary).constData());
        fail(QStringLiteral("Cannot close"), path);
    }
    // Both names are in one folder, hence normally on one file system, where rename replaces the
    // target in a single step.
    if (::rename(nativePath(temporary).constData(), nativePath(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(nativePath(temporary).constData());
        errno = saved;
        fail(QStringLiteral("Cannot replace"), path);
    }
    // The rename is durable only once the folder's entry is on disk too.
    if (const int folder = ::open(nativePath(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Meant for times when no write of this path is under way: its temporary file matches too, and
// without it the rename would fail.
void removeStaleTemporaryFiles(const QString& path)
{
    const QFileInfo target(path);
    const QString prefix = temporaryPrefix(target);
    const QDir folder = target.absoluteDir();
    const QStringList names = folder.entryList({prefix + QStringLiteral("*") + temporarySuffix()},
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        // The wildcard also matches other targets' files. For a target named a, .a.b.XXXXXX.tmp
        // matches but has 15 characters instead of 3 + 6 + 4 = 13; it belongs to a.b.
        if (name.size() != prefix.size() + uniqueLength + temporarySuffix().size())
            continue;
        const QByteArray native = nativePath(folder.filePath(name));
        struct stat status = {};
        if (::lstat(native.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid())
            ::unlink(native.constData());
    }
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileFailure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// An absent file gives nullopt, an empty one an empty array. A file that exists but cannot be
// opened still throws.
std::optional<QByteArray> readFileIfPresent(const QString& path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return readWholeFile(path);
}

void ensurePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        fail(QStringLiteral("Cannot create the folder"), path);
    // mkpath also succeeds for a folder that exists, so its permissions are narrowed on every
    // call. Parent folders keep theirs.
    if (::chmod(nativePath(path).constData(), 0700) != 0)
        fail(QStringLiteral("Cannot set the permissions of"), path);
}

// The shared temporary folder is writable by everyone, so a folder of ours there could have been made, or replaced
// by a link, by someone else: it must be a real folder that we own, and only we may enter it.
void claimSharedTemporaryFolder(const QString& path)
{
    const QByteArray native = nativePath(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("Cannot create the folder"), path);
    struct stat status = {};
    if (::lstat(native.constData(), &status) != 0)
        fail(QStringLiteral("Cannot inspect the folder"), path);
    // lstat describes a link itself, not its target, so a link fails the folder test even when it
    // leads to a folder of ours.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        throw FileFailure(QStringLiteral("The temporary folder %1 belongs to someone else.").arg(path));
    }
    // An existing folder of ours may be wider, such as 0755, and is narrowed here.
    if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        fail(QStringLiteral("Cannot set the permissions of"), path);
}

QString privateTemporaryFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        base = QDir::tempPath() + QStringLiteral("/zindle-") + QString::number(::getuid());
        // Claimed before the subfolder is made, because mkpath would accept whatever already
        // stands at this path. For user 1000 and /tmp the result is /tmp/zindle-1000/zindle.
        claimSharedTemporaryFolder(base);
    }
    const QString folder = base + QStringLiteral("/zindle");
    ensurePrivateFolder(folder);
    return folder;
}

// Leaves an empty, closed file whose name is thereby taken; removing it is up to the caller.
QString createPrivateTemporaryFile(const QString& prefix, const QString& suffix)
{
    QString created;
    const QString folder = privateTemporaryFolder();
    const int descriptor = createUnique(folder, prefix, suffix, &created);
    if (descriptor < 0)
        fail(QStringLiteral("Cannot create a temporary file in"), folder);
    ::close(descriptor); // mkostemps makes it 600
    return created;
}

TemporaryFolder::TemporaryFolder(const QString& prefix)
{
    const QString folder = privateTemporaryFolder();
    QByteArray pattern = nativePath(folder + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    // mkdtemp creates the folder with mode 0700 and fills in the pattern. If it fails, the
    // constructor throws and the destructor does not run.
    if (!::mkdtemp(pattern.data()))
        fail(QStringLiteral("Cannot create a temporary folder in"), folder);
    path_ = QFile::decodeName(pattern);
}

TemporaryFolder::~TemporaryFolder()
{
    QDir(path_).removeRecursively();
}

QString TemporaryFolder::filePath(const QString& name) const
{
    return path_ + QLatin1Char('/') + name;
}

} // namespace zindle
