/*
 * Picks a model by file name alone; no file is opened.
 */
#include "Speech/Local/LocalModelFiles.h"

#include <QDir>

namespace zindle {

std::optional<QString> LocalModelFiles::cleanupModelIn(const QString& folder)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.gguf")}, QDir::Files | QDir::Readable, QDir::Name);
    // A missing folder also lists as empty, so it ends here.
    if (files.isEmpty())
        return std::nullopt;
    return files.front().absoluteFilePath();
}

} // namespace zindle
