// The two short recordings built into the app, one sentence each at 16 kHz mono: the speed check's, and one with a
// pause and a spoken correction for the comparison lab. They are resources; whoever needs a path gets a copy in the
// store's temporary folder, rewritten on each use.

#include "AppStore/AppStore.h"

#include "Support/Files/Files.h"

#include <QFile>

namespace zindle {

QString AppStore::temporaryFolder() const
{
    return services_.temporaryFolder.isEmpty() ? privateTemporaryFolder() : services_.temporaryFolder;
}

std::optional<QString> AppStore::sampleFile(const QString& name) const
{
    QFile resource(QStringLiteral(":/samples/") + name);
    if (!resource.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        const QString path = temporaryFolder() + QStringLiteral("/Zindle-") + name;
        writeFileAtomically(path, resource.readAll());
        return path;
    } catch (const FileFailure&) {
        return std::nullopt;
    }
}

} // namespace zindle
