#pragma once
// Files that must not be lost or seen: writes that replace a file only when the new one is complete, folders and
// temporary files that only their owner can read. Any thread; each call is blocking, so callers on the main thread
// keep to small files.

#include "Support/Async/Failure.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zindle {

class FileFailure : public Failure
{
public:
    using Failure::Failure;
};

enum class FileMode { ownerOnly, shared }; // 600 / 644

// Writes `data` to a new file beside `path`, with its mode set and its contents flushed to disk, then renames it
// over `path` in one step. On any failure the old file is still there, unchanged, and the new one is removed.
void writeFileAtomically(const QString& path, QByteArrayView data, FileMode mode = FileMode::ownerOnly);

// Removes the files that writes of `path` left behind when the process was killed before the new file took its
// place. Only the owner's regular files of that name pattern go; nothing is thrown. Call it only while nothing else
// may be writing `path`.
void removeStaleTemporaryFiles(const QString& path);

// The whole file; throws FileFailure when it cannot be read.
QByteArray readWholeFile(const QString& path);
// The same, but nothing when the file does not exist.
std::optional<QByteArray> readFileIfPresent(const QString& path);

// Creates the folder and its parents as needed and makes it mode 700.
void ensurePrivateFolder(const QString& path);

// The user's own folder for temporary files (under $XDG_RUNTIME_DIR, else the system's, mode 700).
QString privateTemporaryFolder();

// A new, empty file there, created exclusively with mode 600; its name begins with `prefix` and ends with
// `suffix`. The caller removes it.
QString createPrivateTemporaryFile(const QString& prefix, const QString& suffix = {});

// A new folder there, mode 700, removed with its contents when the object goes.
class TemporaryFolder
{
public:
    explicit TemporaryFolder(const QString& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const;

private:
    QString path_;
};

} // namespace zindle
