/*
 * Remembers a file by device and inode as well as by path, so that it can be found again after a
 * rename within its folder. makeBookmark() stores all three as JSON, and resolveBookmark() tries
 * the stored path before searching.
 */
#include "Commands/Files/FileBookmark.h"

#include "Support/Async/Failure.h"
#include "Support/Json/Json.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// stat() follows symbolic links, so a link has the identity of its target.
std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace

QByteArray makeBookmark(const QString& path)
{
    const auto identity = identityOf(path);
    // errno still holds the reason from stat(), so no other system call belongs between the two.
    if (!identity)
        throw Failure(QString::fromLocal8Bit(std::strerror(errno)));
    // The numbers are stored as strings because a JSON number held as a double loses exactness
    // above 2^53.
    return writeJson(QJsonObject{{u"device"_s, QString::number(identity->device)},
        {u"inode"_s, QString::number(identity->inode)}, {u"path"_s, path}});
}

std::optional<QString> resolveBookmark(const QByteArray& bookmark)
{
    FileIdentity wanted;
    QString storedPath;
    try {
        const JsonReader reader(parseJsonObject(bookmark));
        bool deviceRead = false;
        bool inodeRead = false;
        wanted.device = reader.string("device"_L1).toULongLong(&deviceRead);
        wanted.inode = reader.string("inode"_L1).toULongLong(&inodeRead);
        storedPath = reader.string("path"_L1);
        if (!deviceRead || !inodeRead)
            return std::nullopt;
    } catch (const JsonFailure&) {
        return std::nullopt;
    }
    // A path that cannot be read yields no identity and never equals `wanted`; a different file
    // now at the old path fails as well.
    if (identityOf(storedPath) == wanted)
        return storedPath;
    // Only the file's former folder is searched, without its subfolders, so a file moved elsewhere
    // is not found.
    const QDir folder = QFileInfo(storedPath).dir();
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString candidate = folder.filePath(entry);
        if (identityOf(candidate) == wanted)
            return candidate;
    }
    return std::nullopt;
}

} // namespace zindle
