#pragma once
// The model store: turns a model specification (a hub repository, a revision, the model's files and folders, and
// perhaps the folder to put them in) into a complete, verified folder on the local disk. It lists the repository
// through a ModelTransport, fetches what is missing one file at a time into ".kvt-meta/<path>.part", checks each
// file's size and, where the listing gives one, its SHA-256, moves it into place, and writes the manifest last, so
// that a folder is never complete before all its files are. A later check proves the folder complete from the
// manifest and the files alone, without the network.
//
// A store is an immutable value. download() runs on the awaiting thread, which needs an event loop, and hands every
// read, hash and move to a disk thread of its own; isDownloaded() hashes on the calling thread, so keep it off the
// main thread. The store does not lock a folder: run at most one download per folder at a time.

#include "ModelStore/FileSystem.h"
#include "ModelStore/ModelTransport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kvt {

struct RevisionRequirement;

struct ModelSpec
{
    QString repo; // "owner/name"
    QString revision; // a tag, branch or commit
    QStringList files; // relative paths; one ending in "/" stands for every file under that folder
    std::optional<QString> cacheDirectory; // the model folder itself, when given
    bool operator==(const ModelSpec&) const = default;
};

struct DownloadProgress
{
    qint64 completedBytes = 0;
    qint64 totalBytes = 0;
    // completed / total capped at 1; without a total, 1 once anything arrived and 0 before.
    double fraction() const;
    bool operator==(const DownloadProgress&) const = default;
};

// Called from the downloading task and from the transport's threads.
using DownloadProgressHandler = std::function<void(DownloadProgress)>;

// A local model folder and the file system through which loaders read it.
class StoredModel
{
public:
    StoredModel(QString rootPath, std::shared_ptr<const FileSystem> fileSystem)
        : rootPath_(std::move(rootPath)), fileSystem_(std::move(fileSystem))
    {}
    // A folder on the platform file system, without a cache root.
    static StoredModel platformLocal(QString rootPath);

    const QString& rootPath() const { return rootPath_; }
    const std::shared_ptr<const FileSystem>& fileSystem() const { return fileSystem_; }

    QString path(const QString& relative) const;
    bool exists(const QString& relative) const;
    QByteArray read(const QString& relative) const;
    // Fails with io "<relative> is not valid UTF-8".
    QString readString(const QString& relative) const;
    // Fails with localFileMissing for the first listed file or folder that is absent; contents are not examined.
    void requireFiles(const QStringList& relatives) const;

private:
    QString rootPath_;
    std::shared_ptr<const FileSystem> fileSystem_;
};

class ModelStore
{
public:
    // The public hub's origin, without a trailing "/".
    static const QString defaultEndpoint;

    ModelStore(
        std::shared_ptr<ModelTransport> transport, std::shared_ptr<const FileSystem> fileSystem, QString endpoint);
    // The platform transport and file system; an empty cache root counts as none.
    static ModelStore platform(std::optional<QString> cacheRoot, std::optional<QString> endpoint);
    static ModelStore platformDefault(std::optional<QString> cacheRoot);
    static std::shared_ptr<ModelTransport> platformTransport();

    zindle::Task<StoredModel> download(ModelSpec spec, DownloadProgressHandler progress) const;
    // True when the folder's manifest matches the model spec and every file still matches the manifest (all re-hashed).
    bool isDownloaded(const ModelSpec& spec) const;
    // The model folder: the model spec's own, or <cache root>/kelvatra-models/<repo>/<revision>.
    QString location(const ModelSpec& spec) const;
    StoredModel storedModel(const ModelSpec& spec) const;
    // The sorted names of the repository's revisions that have a manifest under the cache root, unverified.
    QStringList downloadedRevisions(const QString& repo) const;
    QStringList downloadedModels(const QString& repo) const;
    // The revision a requirement chooses: among the hub's tags, else the cached revisions, else its own text.
    zindle::Task<QString> resolveRevision(RevisionRequirement requirement, QString repo) const;

    const std::shared_ptr<ModelTransport>& transport() const { return transport_; }
    const std::shared_ptr<const FileSystem>& fileSystem() const { return fs_; }
    const QString& endpoint() const { return endpoint_; }

    QString treeUrl(const ModelSpec& spec) const;
    QString fileUrl(const ModelSpec& spec, const QString& path) const;
    QString refsUrl(const QString& repo) const;

private:
    std::shared_ptr<ModelTransport> transport_;
    std::shared_ptr<const FileSystem> fs_;
    QString endpoint_;
};

} // namespace kvt
