#include "Storage/AppPaths.h"

#include "Support/Files/Files.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zindle::AppPaths {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else the default below the home folder.
QString baseFolder(const char* variable, const QString& fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

} // namespace

QString folderName()
{
    return development() ? QStringLiteral("Zindle Development") : QStringLiteral("Zindle");
}

bool development()
{
#ifdef ZINDLE_DEVELOPMENT_DATA
    return true;
#else
    return false;
#endif
}

QString root()
{
    return baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') + folderName();
}

QString modelsFolder()
{
    return root() + QStringLiteral("/Models");
}

QString historyFile()
{
    return root() + QStringLiteral("/history.encrypted");
}

QString settingsFolder()
{
    return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + folderName();
}

void create()
{
    createMissingFolders(modelsFolder());
}

void createMissingFolders(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return;
    createMissingFolders(QFileInfo(absolute).path());
    const QByteArray native = QFile::encodeName(absolute);
    const auto fail = [&] {
        throw FileFailure(QStringLiteral("Cannot create the folder %1: %2")
                .arg(absolute, QString::fromLocal8Bit(std::strerror(errno))));
    };
    if (::mkdir(native.constData(), 0700) != 0) {
        if (errno == EEXIST && QFileInfo(absolute).isDir())
            return; // made meanwhile by someone else, and theirs to keep
        fail();
    }
    // The umask may have taken bits that 700 needs.
    if (::chmod(native.constData(), 0700) != 0)
        fail();
}

} // namespace zindle::AppPaths
