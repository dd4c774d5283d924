#pragma once
// ModelTransport: how the model store reaches a model hub. URLs arrive complete and already percent-encoded; the
// transport adds nothing to them. Implementations: the platform's (FoundationTransport) and the stand-ins of tests.
// Tasks run on the awaiting thread, which needs an event loop; `onBytes` may be called from any thread.

#include "Support/Async/Task.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kvt {

// One file of a repository listing.
struct RemoteEntry
{
    QString path; // relative to the repository root, "/"-separated
    qint64 size = 0;
    std::optional<QString> sha256; // for files in the hub's large-file storage: their object id
    bool operator==(const RemoteEntry&) const = default;
};

class ModelTransport
{
public:
    using ByteProgress = std::function<void(qint64 receivedSoFar)>;

    virtual ~ModelTransport() = default;

    // The repository's files at a revision, in listing order; folders are left out.
    virtual zindle::Task<std::vector<RemoteEntry>> tree(QString url) = 0;
    // The repository's tag names. By default not supported: fails with ModelStoreError::io.
    virtual zindle::Task<QStringList> tags(QString url);
    // Writes the file's content to `destination`, reporting the bytes of this file received so far.
    virtual zindle::Task<void> download(QString url, QString destination, ByteProgress onBytes) = 0;
    // Releases what the transport holds for its transfers. Never fails.
    virtual zindle::Task<void> finishDownloads();
};

} // namespace kvt
