#include "Support/Files/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

namespace zindle {

namespace {

// The folder above the one that holds the running program: the kernel's link names the file even when the program
// was started through another link or a relative path.
QString programPrefix()
{
    static const QString prefix = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
                                      .dir()
                                      .absoluteFilePath(QStringLiteral(".."));
    return QDir::cleanPath(prefix);
}

} // namespace

QString ProgramFiles::data(const QString& name)
{
    return programPrefix() + QStringLiteral("/share/zindle/") + name;
}

QString ProgramFiles::libraryFolder()
{
    return programPrefix() + QStringLiteral("/lib/zindle");
}

} // namespace zindle
