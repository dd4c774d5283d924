#pragma once
// FileWriter: writes whole files on a thread of its own, each as writeFileAtomically does, so that the thread that
// asks never waits for the disk. Writes of one file land in the order asked, the newest last. The writes of a file
// asked in one turn of the asking thread's loop, or while an earlier write of it runs, are written once, with the
// newest contents: each of them holds all that the file must hold. A write's end, or its failure, is told on the
// thread that asked for it. One asking thread.

#include "Support/Async/Spawn.h"
#include "Support/Files/Files.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace zindle {

class FileWriter
{
public:
    // How one file is written; any thread.
    using WriteFile = std::function<void(const QString& path, QByteArrayView data, FileMode mode)>;

    explicit FileWriter(const QString& threadName, WriteFile writeFile = writeFileAtomically);
    // Finishes every write asked.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Writes `path` with what `contents` gives; `contents` runs on the writer's thread as the write begins, and what
    // it throws fails the write as a full disk would. The handle ends when the file holds these contents, or newer
    // ones asked in their place, and rethrows the failure of the write that was to hold them.
    Spawned<void> write(const QString& path, std::function<QByteArray()> contents, FileMode mode = FileMode::ownerOnly);

    // Writes `path` on the calling thread, once the write that runs has ended, and in place of the one that waits;
    // throws the failure.
    void writeNow(const QString& path, std::function<QByteArray()> contents, FileMode mode = FileMode::ownerOnly);

    // Blocks until every write asked has ended, writing those that wait on the calling thread. Whether the last
    // write of every file succeeded.
    bool finish();

private:
    struct Queue;

    std::shared_ptr<Queue> queue_;
    // For each file, the handle of its write that has not begun.
    std::map<QString, Spawned<void>> waiting_;
};

} // namespace zindle
