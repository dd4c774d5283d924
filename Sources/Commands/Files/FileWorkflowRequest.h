#pragma once
// The one file task of voice commands, as a value: take the newest N files, optionally of one kind, from the
// user's Downloads, Documents or Desktop folder and put them on the file dump. The local grammar and the cloud file
// planner both make it and both run validate(); the executor carries it out. Its failures carry the sentence the
// user sees. Any thread.

#include "Core/RawValue.h"
#include "Support/Async/Failure.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <optional>
#include <variant>

namespace zindle {

enum class FileWorkflowSourceFolder { downloads, documents, desktop };
template <>
struct RawValues<FileWorkflowSourceFolder>
{
    static constexpr std::array cases{
        std::pair{FileWorkflowSourceFolder::downloads, u"downloads"},
        std::pair{FileWorkflowSourceFolder::documents, u"documents"},
        std::pair{FileWorkflowSourceFolder::desktop, u"desktop"},
    };
};
// "Downloads", "Documents", "Desktop".
QString displayName(FileWorkflowSourceFolder folder);

enum class FileWorkflowFileCategory { image, video, audio, document, archive };
template <>
struct RawValues<FileWorkflowFileCategory>
{
    static constexpr std::array cases{
        std::pair{FileWorkflowFileCategory::image, u"image"},
        std::pair{FileWorkflowFileCategory::video, u"video"},
        std::pair{FileWorkflowFileCategory::audio, u"audio"},
        std::pair{FileWorkflowFileCategory::document, u"document"},
        std::pair{FileWorkflowFileCategory::archive, u"archive"},
    };
};
// Lower-case extensions without the dot.
const QSet<QString>& extensions(FileWorkflowFileCategory category);

// The filter on file kind: one extension, one category, or any file.
struct FileWorkflowFileType
{
    struct Any
    {
        bool operator==(const Any&) const = default;
    };
    std::variant<QString, FileWorkflowFileCategory, Any> kind{Any{}};

    static FileWorkflowFileType fileExtension(QString extension) { return {std::move(extension)}; }
    static FileWorkflowFileType category(FileWorkflowFileCategory category) { return {category}; }
    static FileWorkflowFileType any() { return {Any{}}; }

    const QString* extension() const { return std::get_if<QString>(&kind); }
    const FileWorkflowFileCategory* categoryCase() const { return std::get_if<FileWorkflowFileCategory>(&kind); }
    bool isAny() const { return std::holds_alternative<Any>(kind); }
    // Whether a file whose lower-cased extension is `extension` passes.
    bool admits(const QString& extension) const;
    // The word in "There are no … files": the extension, the category, or "matching".
    QString kindWord() const;

    bool operator==(const FileWorkflowFileType&) const = default;
};

enum class FileWorkflowDestination { fileDump };
enum class FileWorkflowRanking { latest };

struct FileWorkflowRequest
{
    FileWorkflowSourceFolder source = FileWorkflowSourceFolder::downloads;
    int count = 1;
    FileWorkflowFileType fileType;
    FileWorkflowDestination destination = FileWorkflowDestination::fileDump;
    FileWorkflowRanking ranking = FileWorkflowRanking::latest;

    static constexpr int maximumCount = 20;

    // Throws FileWorkflowError::invalidRequest.
    void validate() const;

    QJsonObject toJson() const;
    // Throws JsonFailure for a missing key, an unknown raw value, a count that is no integer or an unknown filter.
    static FileWorkflowRequest fromJson(const QJsonObject& object);

    bool operator==(const FileWorkflowRequest&) const = default;
};

// The three dates of a file, each optional. Linux records no date of adding, so `dateAdded` stays absent there.
struct FileWorkflowFileMetadata
{
    std::optional<QDateTime> dateAdded;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> modificationDate;

    // The first date present, in field order, not the latest of them; the distant past when none is.
    QDateTime latestDate() const;
    bool operator==(const FileWorkflowFileMetadata&) const = default;
};

class FileWorkflowError : public Failure
{
public:
    enum class Case {
        invalidRequest,
        sourceMissing,
        sourcePermissionDenied,
        sourceNotDirectory,
        sourceEmpty,
        incompleteDownloads,
        noMatchingFiles,
        fileUnavailable,
        unsupportedDestination,
        unsupportedRanking,
        cancelled,
    };

    static FileWorkflowError invalidRequest(QString message);
    static FileWorkflowError sourceMissing(FileWorkflowSourceFolder folder);
    static FileWorkflowError sourcePermissionDenied(FileWorkflowSourceFolder folder);
    static FileWorkflowError sourceNotDirectory(FileWorkflowSourceFolder folder);
    static FileWorkflowError sourceEmpty(FileWorkflowSourceFolder folder);
    static FileWorkflowError incompleteDownloads(FileWorkflowSourceFolder folder, QStringList names);
    static FileWorkflowError noMatchingFiles(FileWorkflowSourceFolder folder, FileWorkflowFileType type);
    static FileWorkflowError fileUnavailable(QString name);

    Case errorCase() const { return case_; }
    bool operator==(const FileWorkflowError& other) const
    {
        return case_ == other.case_ && sentence() == other.sentence();
    }

private:
    FileWorkflowError(Case errorCase, QString sentence) : Failure(std::move(sentence)), case_(errorCase) {}
    Case case_;
};

} // namespace zindle
