#pragma once
// The user's standard folders as the desktop names them (XDG user folders: Downloads, Documents, Desktop, Pictures,
// Music, Videos). Linux has no Applications folder. Any thread.

#include <QString>

#include <optional>

namespace zindle {

enum class UserFolderKind { downloads, documents, desktop, applications, pictures, music, movies };

// The folder's path, or nothing when this desktop has no such folder.
std::optional<QString> userFolder(UserFolderKind kind);

} // namespace zindle
