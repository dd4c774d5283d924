/*
 * Looks up a standard folder through Qt's standard paths; a kind without a counterpart on this
 * desktop and an empty answer from Qt both come back as nothing.
 */
#include "Commands/Files/UserFolders.h"

#include <QStandardPaths>

namespace zindle {

std::optional<QString> userFolder(UserFolderKind kind)
{
    QStandardPaths::StandardLocation location{};
    switch (kind) {
    case UserFolderKind::downloads:
        location = QStandardPaths::DownloadLocation;
        break;
    case UserFolderKind::documents:
        location = QStandardPaths::DocumentsLocation;
        break;
    case UserFolderKind::desktop:
        location = QStandardPaths::DesktopLocation;
        break;
    case UserFolderKind::pictures:
        location = QStandardPaths::PicturesLocation;
        break;
    case UserFolderKind::music:
        location = QStandardPaths::MusicLocation;
        break;
    case UserFolderKind::movies:
        location = QStandardPaths::MoviesLocation;
        break;
    case UserFolderKind::applications:
        return std::nullopt;
    }
    // writableLocation may name a folder that does not exist, so a returned path proves nothing;
    // callers have to check it themselves.
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace zindle
