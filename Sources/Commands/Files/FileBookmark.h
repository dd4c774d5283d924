#pragma once
// A reference to a file that survives a rename within its folder: its device, its inode and its path when the
// bookmark was made. Resolving prefers the stored path while it still names the same file, then looks in the
// stored path's folder for the file's inode. A move to another folder cannot be followed; callers then fall back
// to the stored path. Any thread; both calls touch the disk.

#include <QByteArray>
#include <QString>

#include <optional>

namespace zindle {

// Throws Failure (with the system's reason) when nothing can be read at `path`.
QByteArray makeBookmark(const QString& path);
// Where the bookmarked file is now, or nothing when it cannot be found or the bytes are no bookmark.
std::optional<QString> resolveBookmark(const QByteArray& bookmark);

} // namespace zindle
