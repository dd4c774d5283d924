/*
 * Picks the newest files of one of the user's folders and hands them to the file dump. execute()
 * validates the request, resolves the folder, lets select() list, filter and rank its entries, and
 * calls the dump only as the last step, so an error or a cancellation before that adds nothing.
 * Folder lookup and date reading are functions held by the object, so a caller can replace both.
 */
#include "Commands/Files/FileWorkflowExecutor.h"

#include "Commands/Files/FileDumpStore.h"
#include "Commands/Files/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

const std::array<QLatin1StringView, 5> partialSuffixes{
    ".crdownload"_L1, ".download"_L1, ".part"_L1, ".partial"_L1, ".opdownload"_L1};

// Nanoseconds are cut to whole milliseconds: 1 s and 500,999,999 ns give 1500. Files dated within
// the same millisecond therefore tie in the ranking.
QDateTime dateOf(const struct statx_timestamp& stamp)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, QTimeZone::utc());
}

QString lowerExtension(const QString& name)
{
    return QFileInfo(name).suffix().toLower();
}

struct Listing
{
    QStringList names; // without hidden ones, in the order the folder gives them
};

Listing listFolder(const QString& folder, FileWorkflowSourceFolder source)
{
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory) {
        // Only ENOENT counts as a missing folder; every other error number is reported as denied
        // permission.
        if (errno == ENOENT)
            throw FileWorkflowError::sourceMissing(source);
        throw FileWorkflowError::sourcePermissionDenied(source);
    }
    Listing listing;
    while (const dirent* entry = ::readdir(directory)) {
        // The next readdir may overwrite the entry, so the name is copied out now. The dot test
        // also drops "." and "..".
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(u'.'))
            listing.names.append(name);
    }
    ::closedir(directory);
    return listing;
}

// lstat looks at the link itself, so a symbolic link does not count even when it points to a
// regular file. A failed lstat also gives false, so a file that vanished after the listing is
// skipped without an error.
bool isRegularFile(const QString& path)
{
    struct stat status{};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

FileWorkflowExecutor::FileWorkflowExecutor(ResolveSource resolveSource, ReadMetadata metadata)
    : resolveSource_(resolveSource ? std::move(resolveSource) : ResolveSource(&standardFolder)),
      metadata_(metadata ? std::move(metadata) : ReadMetadata(&fileDates))
{}

QString FileWorkflowExecutor::standardFolder(FileWorkflowSourceFolder folder)
{
    // Indexed by the enum's value, so the order must stay downloads, documents, desktop, and a new
    // source folder needs its entry here.
    const UserFolderKind kinds[] = {UserFolderKind::downloads, UserFolderKind::documents, UserFolderKind::desktop};
    const auto path = userFolder(kinds[int(folder)]);
    if (!path)
        throw FileWorkflowError::sourceMissing(folder);
    return *path;
}

FileWorkflowFileMetadata FileWorkflowExecutor::fileDates(const QString& path)
{
    struct statx status{};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME | STATX_MTIME, &status) != 0)
        throw SystemFailure(errno, QString::fromLocal8Bit(std::strerror(errno)));
    FileWorkflowFileMetadata metadata;
    // The mask tells which dates were filled in. Without a birth time creationDate stays absent,
    // and latestDate() falls back on the modification date.
    if (status.stx_mask & STATX_BTIME)
        metadata.creationDate = dateOf(status.stx_btime);
    if (status.stx_mask & STATX_MTIME)
        metadata.modificationDate = dateOf(status.stx_mtime);
    return metadata;
}

bool FileWorkflowExecutor::isIncompleteDownload(const QString& name)
{
    const QString lower = name.toLower();
    return std::any_of(partialSuffixes.begin(), partialSuffixes.end(),
        [&](QLatin1StringView suffix) { return lower.endsWith(suffix); });
}

// Each suffix is tried once, in list order, on what is left: "b.pdf.part" gives "b.pdf", whose
// extension tells what the finished file will be.
QString FileWorkflowExecutor::completedName(const QString& name)
{
    QString completed = name;
    for (QLatin1StringView suffix : partialSuffixes) {
        if (completed.toLower().endsWith(suffix))
            completed.chop(suffix.size());
    }
    return completed;
}

QString FileWorkflowExecutor::resolve(FileWorkflowSourceFolder folder) const
{
    QString path;
    try {
        path = resolveSource_(folder);
    } catch (const FileWorkflowError&) {
        throw;
    } catch (const std::exception&) {
        throw FileWorkflowError::sourceMissing(folder);
    }
    const QFileInfo info(path);
    if (!info.exists())
        throw FileWorkflowError::sourceMissing(folder);
    if (!info.isDir())
        throw FileWorkflowError::sourceNotDirectory(folder);
    return path;
}

// The request and the date are held by value because the coroutine can be suspended after the
// caller has moved on. The executor and the dump are only pointed to, so both must live until the
// task ends, and the dump must not be null.
Task<FileWorkflowExecutionResult> FileWorkflowExecutor::execute(
    FileWorkflowRequest request, FileDumpStore* dump, QDateTime now) const
{
    request.validate();
    co_await throwIfCancelled();
    const QString folder = resolve(request.source);
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    QStringList chosen = co_await select(request, resolved.isEmpty() ? folder : resolved);
    co_await throwIfCancelled();
    QList<QUrl> urls;
    for (const QString& path : chosen)
        urls.append(QUrl::fromLocalFile(path));
    dump->add(urls, now);
    co_return FileWorkflowExecutionResult{request, chosen};
}

Task<QStringList> FileWorkflowExecutor::select(FileWorkflowRequest request, QString folder) const
{
    const Listing listing = listFolder(folder, request.source);
    co_await throwIfCancelled();
    const QDir directory(folder);
    QStringList incomplete;
    QStringList matchingIncomplete;
    // This pass comes before any file's dates are read, so a partial file whose finished name
    // passes the filter stops the request early. When pdf files are asked for, "b.pdf.crdownload"
    // stops it, while "c.zip.part" is only noted.
    for (const QString& name : listing.names) {
        if (!isIncompleteDownload(name))
            continue;
        incomplete.append(name);
        if (request.fileType.admits(lowerExtension(completedName(name))))
            matchingIncomplete.append(name);
    }
    incomplete.sort();
    matchingIncomplete.sort();
    if (!matchingIncomplete.isEmpty())
        throw FileWorkflowError::incompleteDownloads(request.source, matchingIncomplete);

    std::vector<Candidate> candidates;
    for (qsizetype index = 0; index < listing.names.size(); ++index) {
        if (index % 16 == 0)
            co_await throwIfCancelled();
        const QString& name = listing.names[index];
        const QString path = directory.filePath(name);
        if (isIncompleteDownload(name) || !isRegularFile(path) || !request.fileType.admits(lowerExtension(name)))
            continue;
        FileWorkflowFileMetadata metadata;
        try {
            metadata = metadata_(path);
        } catch (const SystemFailure& failure) {
            if (failure.error() == EACCES)
                throw FileWorkflowError::sourcePermissionDenied(request.source);
            throw FileWorkflowError::fileUnavailable(name);
        } catch (const std::exception&) {
            throw FileWorkflowError::fileUnavailable(name);
        }
        const QString canonical = QFileInfo(path).canonicalFilePath();
        candidates.push_back({canonical.isEmpty() ? path : canonical, metadata});
    }
    if (candidates.empty()) {
        if (!request.fileType.isAny() && !listing.names.isEmpty())
            throw FileWorkflowError::noMatchingFiles(request.source, request.fileType);
        throw FileWorkflowError::sourceEmpty(request.source);
    }
    // Newest first; equal dates are ordered by path, so the result does not depend on the order in
    // which the folder gives its names.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& left, const Candidate& right) {
        const QDateTime leftDate = left.metadata.latestDate();
        const QDateTime rightDate = right.metadata.latestDate();
        if (leftDate != rightDate)
            return leftDate > rightDate;
        return left.path.compare(right.path, Qt::CaseSensitive) < 0;
    });
    if (qsizetype(candidates.size()) > request.count)
        candidates.resize(size_t(request.count));
    // The partial names left at this point have a finished extension outside the filter, or none,
    // as in "Unconfirmed 12.crdownload". They matter only when too few files were found: with 3
    // pdf files asked for and 2 present, such a name refuses the request instead of returning 2.
    if (qsizetype(candidates.size()) < request.count && !incomplete.isEmpty())
        throw FileWorkflowError::incompleteDownloads(request.source, incomplete);
    QStringList paths;
    for (const Candidate& candidate : candidates)
        paths.append(candidate.path);
    co_return paths;
}

} // namespace zindle
