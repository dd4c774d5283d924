#pragma once
// The model store's paths are texts joined with a single "/", and every repository id, revision and file path that
// reaches the disk passes one safe-relative-path rule first. Pure functions, any thread.

#include <QString>
#include <QStringList>

namespace kvt::StorePaths {

// Joins the non-empty parts with one "/" between them. Unlike std::filesystem's "/", an absolute later part does
// not restart the path: join({"m", "/x"}) is "m//x", not "/x", so nothing from a hub can leave the folder.
QString join(const QStringList& parts);
// Everything before the last "/", or "." when there is none.
QString parent(const QString& path);
// A relative path of non-empty pieces, none "." or "..", without tab, line feed, carriage return or NUL (which a
// system call would take for the end of the path). One trailing "/" is allowed: it names a folder.
bool isSafeRelative(const QString& path);

} // namespace kvt::StorePaths
