#pragma once
// Carries out a FileWorkflowRequest: finds the folder, refuses while a matching download is still in progress,
// ranks the folder's regular files by date and puts the newest on the file dump. Hidden (dot) names are skipped and
// links are not followed when telling files from folders. Main thread; the folder is read there, which is small.

#include "Commands/Files/FileWorkflowRequest.h"
#include "Support/Async/Task.h"

#include <functional>

namespace zindle {

class FileDumpStore;

struct FileWorkflowExecutionResult
{
    FileWorkflowRequest request;
    QStringList paths; // the files added, in ranking order, links resolved
    bool operator==(const FileWorkflowExecutionResult&) const = default;
};

class FileWorkflowExecutor
{
public:
    // Folder to path; may throw (a FileWorkflowError passes, anything else reads as a missing folder).
    using ResolveSource = std::function<QString(FileWorkflowSourceFolder)>;
    // File to its dates; throws a SystemFailure for a failed read.
    using ReadMetadata = std::function<FileWorkflowFileMetadata(const QString& path)>;

    // A failed read of a file's dates, with the system's error number.
    class SystemFailure : public Failure
    {
    public:
        SystemFailure(int error, QString sentence) : Failure(std::move(sentence)), error_(error) {}
        int error() const { return error_; }

    private:
        int error_;
    };

    explicit FileWorkflowExecutor(ResolveSource resolveSource = {}, ReadMetadata metadata = {});

    // The user's XDG folder; an absent one is `sourceMissing`.
    static QString standardFolder(FileWorkflowSourceFolder folder);
    // Creation (the birth time where the file system keeps one) and modification dates.
    static FileWorkflowFileMetadata fileDates(const QString& path);

    // Checks cancellation after validation, after the listing, every 16th entry and before adding.
    Task<FileWorkflowExecutionResult> execute(FileWorkflowRequest request, FileDumpStore* dump, QDateTime now) const;

    static bool isIncompleteDownload(const QString& name);
    static QString completedName(const QString& name);

private:
    struct Candidate
    {
        QString path;
        FileWorkflowFileMetadata metadata;
    };

    QString resolve(FileWorkflowSourceFolder folder) const;
    Task<QStringList> select(FileWorkflowRequest request, QString folder) const;

    ResolveSource resolveSource_;
    ReadMetadata metadata_;
};

} // namespace zindle
