// The two short recordings built into the app, one sentence each at 16 kHz mono: the speed check's, and one with a
// pause and a spoken correction for the comparison lab. They are resources; whoever needs a path gets a copy in the
// user's own temporary folder, rewritten on each use.

#include "AppStore/AppStore.h"

#include "Support/Files/Files.h"

#include <QFile>

namespace zindle {

std::optional<QString> AppStore::sampleFile(const QString& name) const
{
    QFile resource(QStringLiteral(":/samples/") + name);
    if (!resource.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString path = privateTemporaryFolder() + QStringLiteral("/Zindle-") + name;
    try {
        writeFileAtomically(path, resource.readAll());
    } catch (const FileFailure&) {
        return std::nullopt;
    }
    return path;
}

} // namespace zindle
