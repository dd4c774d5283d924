/*
 * Downloads, verifies and finds model files on disk. A download first checks the manifest and the
 * hashes of the files it records, and touches the network only if that fails; then it matches the
 * hub's listing against the spec, fetches the files one by one and writes the manifest last. That
 * order is the central rule: a manifest is written only after all its files are in place. Within a
 * download, disk work runs on one shared serial worker, while the synchronous queries run on the
 * caller's thread.
 */
#include "ModelStore/ModelStore.h"

#include "ModelStore/Manifest.h"
#include "ModelStore/ModelStoreError.h"
#include "ModelStore/SHA256.h"
#include "ModelStore/StorePaths.h"

#include "Support/Async/SerialWorker.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace kvt {

using StorePaths::join;

namespace {

// Holds the manifest and the ".part" files. ModelDistribution::userPlacedFiles tests for the same
// name, so the two must change together.
const QString metaFolder = QStringLiteral(".kvt-meta");

// Reads, hashes and moves of model files, which can take seconds for a large model, never on the caller's thread.
zindle::SerialWorker& diskWorker()
{
    // Never destroyed: the thread ends with the process, whatever is still queued.
    static auto* worker = new zindle::SerialWorker(QStringLiteral("kvt-model-store"));
    return *worker;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // A sum can overflow only in the direction of b, so its sign picks the limit: the maximum plus
    // 5 stays the maximum.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

bool isValid(const ModelSpec& spec)
{
    // The repository and revision become folder names and URL parts, so they may not end in "/". A
    // file may, as that asks for a whole folder. An empty file list is refused because it would
    // leave nothing to verify.
    return StorePaths::isSafeRelative(spec.repo) && !spec.repo.endsWith(QLatin1Char('/')) &&
        StorePaths::isSafeRelative(spec.revision) && !spec.revision.endsWith(QLatin1Char('/')) &&
        !spec.files.isEmpty() && std::all_of(spec.files.begin(), spec.files.end(), StorePaths::isSafeRelative);
}

bool isHexDigest(const QString& text)
{
    // 64 digits of four bits each make the 256 bits of the digest. Only the form is tested, not
    // whether it fits a file.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// Repository ids and paths keep their "/"; a revision such as "refs/pr/1" is one piece of the URL.
QString encodedPath(const QString& path)
{
    // With "/" exempt, "org/my model" becomes "org/my%20model".
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

QString encodedPiece(const QString& piece)
{
    // Here "/" is encoded too: "refs/pr/1" becomes "refs%2Fpr%2F1" and stays one segment of the
    // URL.
    return QString::fromLatin1(QUrl::toPercentEncoding(piece));
}

QString manifestPath(const QString& folder)
{
    return join({folder, metaFolder, QStringLiteral("manifest")});
}

// The listing entries that the model spec's files name, in request order, each path once.
std::vector<RemoteEntry> matchListing(const ModelSpec& spec, const std::vector<RemoteEntry>& listing)
{
    std::vector<RemoteEntry> matched;
    QSet<QString> seen;
    const auto add = [&](const RemoteEntry& entry) {
        // The paths come from the network and are later joined to the model folder, so each is
        // checked before it is accepted. Negative sizes would spoil the totals and the size check.
        if (!StorePaths::isSafeRelative(entry.path) || entry.path.endsWith(QLatin1Char('/')) || entry.size < 0)
            throw ModelStoreError::invalidResponse(QStringLiteral("unsafe tree entry: ") + entry.path);
        // Requests may overlap: "a/" and "a/b.bin" both name a/b.bin, which must be fetched and
        // recorded once.
        if (seen.contains(entry.path))
            return;
        seen.insert(entry.path);
        matched.push_back(entry);
    };
    for (const QString& file : spec.files) {
        bool found = false;
        if (!file.endsWith(QLatin1Char('/'))) {
            const auto entry =
                std::find_if(listing.begin(), listing.end(), [&](const RemoteEntry& e) { return e.path == file; });
            if (entry != listing.end()) {
                add(*entry);
                found = true;
            }
        } else {
            const QString folder = file.chopped(1);
            for (const RemoteEntry& entry : listing) {
                // The prefix keeps its slash, so "onnx/" takes "onnx/x.bin" but not
                // "onnx-old/x.bin". An entry named just "onnx" is taken as well.
                if (entry.path == folder || entry.path.startsWith(file)) {
                    add(entry);
                    found = true;
                }
            }
        }
        // Every requested name must match something; this throws before any file is fetched.
        if (!found)
            throw ModelStoreError::notInRepo(spec.repo + QLatin1Char('/') + file);
    }
    qint64 total = 0;
    for (const RemoteEntry& entry : matched) {
        // Refusing an overflow here lets Fetch::all add the same sizes without checks.
        if (__builtin_add_overflow(total, entry.size, &total))
            throw ModelStoreError::invalidResponse(QStringLiteral("tree sizes overflow"));
    }
    return matched;
}

// What the first disk job of a download found, carried back to the coroutine that awaits it.
struct Completeness
{
    bool complete = false;
    std::optional<qint64> recordedBytes; // absent when the manifest could not be read back
};

// Awaits `task`; on failure runs `cleanUp` on the disk thread before the error goes on.
zindle::Task<void> cleaningUpOnFailure(zindle::Task<void> task, std::function<void()> cleanUp)
{
    // co_await is not allowed inside a catch handler, so the error is carried out of it and the
    // clean-up is awaited afterwards.
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_await diskWorker().run(cleanUp);
        std::rethrow_exception(error);
    }
}

// The fetching half of one download. Its coroutines read these fields through this, so the object
// must outlive them; downloadInto keeps it in its own frame while it awaits all.
struct Fetch
{
    ModelStore store;
    ModelSpec spec;
    QString folder;
    DownloadProgressHandler progress;

    // Fetches one file into its ".part" name, verifies it and moves it into place; returns its local digest.
    zindle::Task<QString> file(RemoteEntry entry, ModelTransport::ByteProgress onBytes) const
    {
        const auto& fs = store.fileSystem();
        const QString destination = join({folder, entry.path});
        // For "sub/a.bin" this is ".kvt-meta/sub/a.bin.part". Being inside the model folder, it is
        // normally on the same file system as the destination, which a rename needs.
        const QString partial = join({folder, metaFolder, entry.path + QStringLiteral(".part")});
        co_await diskWorker().run([&] {
            fs->makeDirectory(StorePaths::parent(destination));
            fs->makeDirectory(StorePaths::parent(partial));
            // Removes what an interrupted run may have left, so the transfer starts with no old
            // bytes in the file.
            fs->remove(partial);
        });
        co_await cleaningUpOnFailure(
            store.transport()->download(store.fileUrl(spec, entry.path), partial, std::move(onBytes)),
            [&] { fs->remove(partial); });
        co_return co_await diskWorker().run([&] {
            const std::optional<qint64> size = fs->size(partial);
            // A missing file has no size and so differs from any expected one; both cases end
            // here, before the costlier hashing.
            if (size != entry.size) {
                fs->remove(partial);
                throw ModelStoreError::integrityCheckFailed(QStringLiteral("%1: size %2 != %3")
                        .arg(entry.path, size ? QString::number(*size) : QStringLiteral("missing"),
                            QString::number(entry.size)));
            }
            // Streamed through the file system, so that verifying a large file needs little memory.
            const FileDigest digest = fs->digest(partial);
            // When the hub gave no digest, the size is the only check, and the digest computed
            // here is what the manifest will record.
            if (entry.sha256 && digest.sha256 != *entry.sha256) {
                fs->remove(partial);
                throw ModelStoreError::integrityCheckFailed(entry.path + QStringLiteral(": sha256 mismatch"));
            }
            // The move comes after all checks, so a file that fails them never replaces the one at
            // the destination.
            fs->move(partial, destination);
            return digest.sha256;
        });
    }

    bool isReusable(const RemoteEntry& entry) const
    {
        // Without a digest from the hub there is nothing to prove that a local file is the wanted
        // one, so it is fetched again.
        if (!entry.sha256)
            return false;
        const QString destination = join({folder, entry.path});
        const auto& fs = store.fileSystem();
        try {
            // The existence test spares the exception that digest throws for a missing file. A
            // file that cannot be read counts as not reusable and is fetched anew.
            return fs->exists(destination) && fs->digest(destination).sha256 == *entry.sha256;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Every matched file, one after another; returns what the manifest records of them.
    zindle::Task<std::vector<Manifest::Entry>> all(std::vector<RemoteEntry> matched) const
    {
        qint64 total = 0;
        for (const RemoteEntry& entry : matched)
            total += entry.size; // matchListing refused a sum that overflows
        progress({0, total});
        qint64 completed = 0;
        std::vector<Manifest::Entry> recorded;
        for (const RemoteEntry& entry : matched) {
            const bool reusable = co_await diskWorker().run([&] { return isReusable(entry); });
            // Files kept from an earlier run count as done, which is how an interrupted download
            // resumes at whole files. The hub's digest can be recorded because the local one was
            // just found equal to it.
            if (reusable) {
                completed += entry.size;
                recorded.push_back({entry.path, entry.size, *entry.sha256});
                progress({completed, total});
                continue;
            }
            // Each transfer counts from 0, so the bytes of the files before it are added. With
            // files of 100 and 300 bytes, 50 bytes into the second one is reported as 150 of 400.
            const qint64 base = completed;
            const QString sha256 = co_await file(
                entry, [progress = progress, base, total](qint64 received) { progress({base + received, total}); });
            completed += entry.size;
            recorded.push_back({entry.path, entry.size, sha256});
            progress({completed, total});
        }
        co_return recorded;
    }
};

zindle::Task<StoredModel> downloadInto(ModelStore store, ModelSpec spec, DownloadProgressHandler progress)
{
    // Must come before location and makeDirectory, because the repository and revision become
    // folder names.
    if (!isValid(spec))
        throw ModelStoreError::invalidSpec();
    const QString folder = store.location(spec);
    // The check hashes every recorded file, so it runs on the disk worker. The lambda may capture
    // by reference, as this frame stays alive while it waits.
    const Completeness state = co_await diskWorker().run([&] {
        store.fileSystem()->makeDirectory(folder);
        Completeness found;
        found.complete = store.isDownloaded(spec);
        if (found.complete) {
            try {
                // isDownloaded answers only yes or no, so the manifest is read again for the
                // sizes. If that fails, only the progress report is lost; the model still counts
                // as complete.
                if (const auto manifest = Manifest::parse(store.fileSystem()->read(manifestPath(folder)))) {
                    qint64 total = 0;
                    for (const Manifest::Entry& entry : manifest->entries)
                        total = saturatingAdd(total, entry.size);
                    found.recordedBytes = total;
                }
            } catch (const std::exception&) {}
        }
        return found;
    });
    // A verified model returns here without any request to the hub, so it also works offline.
    if (state.complete) {
        if (state.recordedBytes)
            progress({*state.recordedBytes, *state.recordedBytes});
        co_return store.storedModel(spec);
    }

    const std::vector<RemoteEntry> listing = co_await store.transport()->tree(store.treeUrl(spec));
    std::vector<RemoteEntry> matched = matchListing(spec, listing);

    const Fetch fetch{store, spec, folder, progress};
    std::vector<Manifest::Entry> entries;
    std::exception_ptr error;
    try {
        entries = co_await fetch.all(std::move(matched));
    } catch (...) {
        // The error is held back so that finishDownloads is awaited after success and failure
        // alike; only then does it go on to the caller.
        error = std::current_exception();
    }
    co_await store.transport()->finishDownloads();
    if (error)
        std::rethrow_exception(error);

    co_await diskWorker().run([&] {
        store.fileSystem()->makeDirectory(join({folder, metaFolder}));
        // Written last: if a first download stops earlier, there is no manifest, isDownloaded says
        // no, and the next run fetches only what it cannot reuse. The spec's own file list is
        // stored, since isDownloaded compares against it.
        store.fileSystem()->write(manifestPath(folder), Manifest{spec.files, entries}.serialized());
    });
    co_return store.storedModel(spec);
}

} // namespace

const QString ModelStore::defaultEndpoint = QStringLiteral("https://huggingface.co");

double DownloadProgress::fraction() const
{
    // Capped because more bytes than announced may be reported: 150 of 100 gives 1.0, and 50 of
    // 200 gives 0.25. With no known total, division is avoided and any completed byte counts as
    // done.
    if (totalBytes > 0)
        return std::min(1.0, double(completedBytes) / double(totalBytes));
    return completedBytes > 0 ? 1.0 : 0.0;
}

QString StoredModel::path(const QString& relative) const
{
    // Exactly one slash is put between the parts, whether or not the root ends in one; an empty
    // part is left out along with its slash.
    if (rootPath_.isEmpty())
        return relative;
    if (relative.isEmpty())
        return rootPath_;
    return rootPath_.endsWith(QLatin1Char('/')) ? rootPath_ + relative : rootPath_ + QLatin1Char('/') + relative;
}

bool StoredModel::exists(const QString& relative) const
{
    return fileSystem_->exists(path(relative));
}

QByteArray StoredModel::read(const QString& relative) const
{
    return fileSystem_->read(path(relative));
}

QString StoredModel::readString(const QString& relative) const
{
    const QByteArray bytes = read(relative);
    // fromUtf8 would silently put replacement characters in place of bad bytes, so the bytes are
    // tested first.
    if (!QUtf8StringView(bytes).isValidUtf8())
        throw ModelStoreError::io(relative + QStringLiteral(" is not valid UTF-8"));
    return QString::fromUtf8(bytes);
}

void StoredModel::requireFiles(const QStringList& relatives) const
{
    for (const QString& relative : relatives) {
        // A folder request such as "onnx/" is tested as "onnx": the folder must exist, but its
        // contents are not looked at. The first missing name throws.
        const QString name = relative.endsWith(QLatin1Char('/')) ? relative.chopped(1) : relative;
        if (!exists(name))
            throw ModelStoreError::localFileMissing(path(name));
    }
}

ModelStore::ModelStore(
    std::shared_ptr<ModelTransport> transport, std::shared_ptr<const FileSystem> fileSystem, QString endpoint)
    : transport_(std::move(transport)), fs_(std::move(fileSystem)), endpoint_(std::move(endpoint))
{}

ModelStore ModelStore::platformDefault(std::optional<QString> cacheRoot)
{
    return platform(std::move(cacheRoot), defaultEndpoint);
}

zindle::Task<StoredModel> ModelStore::download(ModelSpec spec, DownloadProgressHandler progress) const
{
    // The coroutine gets a copy of the store, so the caller need not keep this one alive until the
    // download ends.
    return downloadInto(*this, std::move(spec), std::move(progress));
}

bool ModelStore::isDownloaded(const ModelSpec& spec) const
{
    if (!isValid(spec))
        return false;
    const QString folder = location(spec);
    try {
        const std::optional<Manifest> manifest = Manifest::parse(fs_->read(manifestPath(folder)));
        // The lists must be equal in order too: asking for the same files in another order counts
        // as not downloaded. A manifest without entries proves nothing and is refused.
        if (!manifest || manifest->requested != spec.files || manifest->entries.empty())
            return false;
        for (const Manifest::Entry& entry : manifest->entries) {
            // The manifest is read back from disk, so its paths are checked again before they are
            // joined to the folder.
            if (!StorePaths::isSafeRelative(entry.path) || entry.size < 0 || !isHexDigest(entry.sha256))
                return false;
            // Files are hashed in turn until one differs, so a yes means that each was read in
            // full. A missing or unreadable file throws and ends as a plain no.
            const FileDigest digest = fs_->digest(join({folder, entry.path}));
            if (digest.size != entry.size || digest.sha256 != entry.sha256)
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString ModelStore::location(const ModelSpec& spec) const
{
    // A given folder is used as it is, without the repository or revision appended, so two specs
    // with the same folder share one manifest.
    if (spec.cacheDirectory)
        return *spec.cacheDirectory;
    return join({fs_->defaultCacheRoot(), QStringLiteral("kelvatra-models"), spec.repo, spec.revision});
}

StoredModel ModelStore::storedModel(const ModelSpec& spec) const
{
    return StoredModel(location(spec), fs_);
}

QStringList ModelStore::downloadedRevisions(const QString& repo) const
{
    const QString folder = join({fs_->defaultCacheRoot(), QStringLiteral("kelvatra-models"), repo});
    QStringList revisions;
    for (const QString& name : fs_->listDirectory(folder)) {
        // Only the presence of a manifest is tested and nothing is hashed, so a revision listed
        // here can still fail isDownloaded.
        if (fs_->exists(join({folder, name, metaFolder, QStringLiteral("manifest")})))
            revisions.append(name);
    }
    // listDirectory promises no order; sorting by text makes the result the same from run to run.
    std::sort(revisions.begin(), revisions.end());
    return revisions;
}

QStringList ModelStore::downloadedModels(const QString& repo) const
{
    const QString folder = join({fs_->defaultCacheRoot(), QStringLiteral("kelvatra-models"), repo});
    QStringList models;
    for (const QString& revision : downloadedRevisions(repo))
        models.append(join({folder, revision}));
    return models;
}

QString ModelStore::treeUrl(const ModelSpec& spec) const
{
    // For "org/m" at "refs/pr/1" the path is
    // "/api/models/org/m/tree/refs%2Fpr%2F1?recursive=true". The recursive listing is needed
    // because matchListing finds nested files by their full paths.
    return endpoint_ + QStringLiteral("/api/models/") + encodedPath(spec.repo) + QStringLiteral("/tree/") +
        encodedPiece(spec.revision) + QStringLiteral("?recursive=true");
}

QString ModelStore::fileUrl(const ModelSpec& spec, const QString& path) const
{
    // The file's path keeps its slashes, as the hub reads it as a path, while the revision before
    // it must stay a single segment.
    return endpoint_ + QLatin1Char('/') + encodedPath(spec.repo) + QStringLiteral("/resolve/") +
        encodedPiece(spec.revision) + QLatin1Char('/') + encodedPath(path);
}

QString ModelStore::refsUrl(const QString& repo) const
{
    return endpoint_ + QStringLiteral("/api/models/") + encodedPath(repo) + QStringLiteral("/refs");
}

} // namespace kvt
