/*
 * Checks a file request, turns it into JSON and back, and words its failures. Reading JSON does
 * not validate, so a request read back must still pass validate() before it is carried out. The
 * file type is handled as a three-way choice throughout: an extension is looked for first, then a
 * category, and neither means any file. The error factories pair a case with the finished
 * sentence, most of them naming the folder through displayName().
 */
#include "Commands/Files/FileWorkflowRequest.h"

#include "Support/Json/Json.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace zindle {

QString displayName(FileWorkflowSourceFolder folder)
{
    switch (folder) {
    case FileWorkflowSourceFolder::downloads:
        return QStringLiteral("Downloads");
    case FileWorkflowSourceFolder::documents:
        return QStringLiteral("Documents");
    case FileWorkflowSourceFolder::desktop:
        return QStringLiteral("Desktop");
    }
    // Reached only by a value outside the enum.
    return {};
}

// The sets are built at the first call and live until the program ends, so the returned reference
// stays valid. Lookups are exact, hence both jpg and jpeg.
const QSet<QString>& extensions(FileWorkflowFileCategory category)
{
    static const QSet<QString> image{
        u"avif"_s, u"gif"_s, u"heic"_s, u"jpeg"_s, u"jpg"_s, u"png"_s, u"svg"_s, u"tif"_s, u"tiff"_s, u"webp"_s};
    static const QSet<QString> video{u"avi"_s, u"m4v"_s, u"mkv"_s, u"mov"_s, u"mp4"_s, u"mpeg"_s, u"mpg"_s, u"webm"_s};
    static const QSet<QString> audio{u"aac"_s, u"aiff"_s, u"flac"_s, u"m4a"_s, u"mp3"_s, u"wav"_s, u"ogg"_s};
    static const QSet<QString> document{
        u"csv"_s, u"doc"_s, u"docx"_s, u"md"_s, u"pages"_s, u"pdf"_s, u"rtf"_s, u"txt"_s, u"xls"_s, u"xlsx"_s};
    static const QSet<QString> archive{u"7z"_s, u"bz2"_s, u"gz"_s, u"rar"_s, u"tar"_s, u"zip"_s};
    switch (category) {
    case FileWorkflowFileCategory::image:
        return image;
    case FileWorkflowFileCategory::video:
        return video;
    case FileWorkflowFileCategory::audio:
        return audio;
    case FileWorkflowFileCategory::document:
        return document;
    case FileWorkflowFileCategory::archive:
        return archive;
    }
    return image;
}

// The comparison respects case: a wanted "PDF" would not admit "pdf", so the request must hold its
// extension in lower case. A file without an extension arrives as an empty string, and in a valid
// request only the filter for any file admits it.
bool FileWorkflowFileType::admits(const QString& extension) const
{
    if (const QString* wanted = this->extension())
        return extension == *wanted;
    if (const FileWorkflowFileCategory* category = categoryCase())
        return extensions(*category).contains(extension);
    return true;
}

QString FileWorkflowFileType::kindWord() const
{
    if (const QString* wanted = extension())
        return *wanted;
    if (const FileWorkflowFileCategory* category = categoryCase())
        return rawValue(*category);
    return QStringLiteral("matching");
}

void FileWorkflowRequest::validate() const
{
    if (count < 1 || count > maximumCount)
        throw FileWorkflowError::invalidRequest(u"Choose between 1 and %1 files."_s.arg(maximumCount));
    if (const QString* extension = fileType.extension()) {
        // all_of is true for an empty string, so emptiness is tested apart. Dots and slashes fail:
        // "pdf" passes, but ".pdf" and "tar.gz" do not.
        const bool plain = !extension->isEmpty() &&
            std::all_of(extension->begin(), extension->end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (!plain)
            throw FileWorkflowError::invalidRequest(u"The file type is invalid."_s);
    }
}

namespace {

QJsonObject fileTypeJson(const FileWorkflowFileType& type)
{
    if (const QString* extension = type.extension())
        return {{u"kind"_s, u"extension"_s}, {u"value"_s, *extension}};
    if (const FileWorkflowFileCategory* category = type.categoryCase())
        return {{u"kind"_s, u"category"_s}, {u"value"_s, rawValue(*category)}};
    return {{u"kind"_s, u"any"_s}};
}

// The kind "any" returns before "value" is read, so it needs no such key. An extension is taken as
// it stands; its form is left to validate().
FileWorkflowFileType fileTypeFromJson(const QJsonObject& object)
{
    const JsonReader reader(object);
    const QString kind = reader.string("kind"_L1);
    if (kind == "any"_L1)
        return FileWorkflowFileType::any();
    if (kind == "extension"_L1)
        return FileWorkflowFileType::fileExtension(reader.string("value"_L1));
    if (kind == "category"_L1) {
        if (auto category = fromRawValue<FileWorkflowFileCategory>(reader.string("value"_L1)))
            return FileWorkflowFileType::category(*category);
        throw JsonFailure(u"Unknown file workflow category"_s);
    }
    throw JsonFailure(u"Unknown file workflow filter"_s);
}

} // namespace

// Destination and ranking are written as fixed words because each enum has a single value.
// fromJson() accepts no other word, so a new value has to be added in both places.
QJsonObject FileWorkflowRequest::toJson() const
{
    return {{u"source"_s, rawValue(source)}, {u"count"_s, count}, {u"fileType"_s, fileTypeJson(fileType)},
        {u"destination"_s, u"fileDump"_s}, {u"ranking"_s, u"latest"_s}};
}

FileWorkflowRequest FileWorkflowRequest::fromJson(const QJsonObject& object)
{
    const JsonReader reader(object);
    FileWorkflowRequest request;
    const auto source = fromRawValue<FileWorkflowSourceFolder>(reader.string("source"_L1));
    if (!source)
        throw JsonFailure(u"Unknown file workflow folder"_s);
    request.source = *source;
    const qint64 count = reader.integer("count"_L1);
    // Tested before narrowing, since 4294967297 would otherwise turn into 1 and pass as a valid
    // count. A count of 0 or 500 gets through here and is left to validate().
    if (count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max())
        throw JsonFailure(u"The file workflow count is out of range"_s);
    request.count = int(count);
    request.fileType = fileTypeFromJson(reader.object("fileType"_L1));
    if (reader.string("destination"_L1) != "fileDump"_L1)
        throw JsonFailure(u"Unknown file workflow destination"_s);
    if (reader.string("ranking"_L1) != "latest"_L1)
        throw JsonFailure(u"Unknown file workflow ranking"_s);
    return request;
}

// The order of the fields decides: with no date of adding, a file created on 1 March and changed
// on 5 March gives 1 March. The year 1 returned for a file without dates puts it last in the
// newest-first ranking.
QDateTime FileWorkflowFileMetadata::latestDate() const
{
    for (const auto* date : {&dateAdded, &creationDate, &modificationDate}) {
        if (*date)
            return **date;
    }
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

FileWorkflowError FileWorkflowError::invalidRequest(QString message)
{
    return {Case::invalidRequest, std::move(message)};
}

FileWorkflowError FileWorkflowError::sourceMissing(FileWorkflowSourceFolder folder)
{
    return {Case::sourceMissing, u"The %1 folder is unavailable."_s.arg(displayName(folder))};
}

FileWorkflowError FileWorkflowError::sourcePermissionDenied(FileWorkflowSourceFolder folder)
{
    return {Case::sourcePermissionDenied,
        u"Zindle cannot read the %1 folder. Check the folder’s permissions."_s.arg(displayName(folder))};
}

FileWorkflowError FileWorkflowError::sourceNotDirectory(FileWorkflowSourceFolder folder)
{
    return {Case::sourceNotDirectory, u"The %1 location is not a folder."_s.arg(displayName(folder))};
}

FileWorkflowError FileWorkflowError::sourceEmpty(FileWorkflowSourceFolder folder)
{
    return {Case::sourceEmpty, u"The %1 folder is empty."_s.arg(displayName(folder))};
}

// Two names are spelled out and the rest counted: five names read "a, b and 3 more", two read "a,
// b".
FileWorkflowError FileWorkflowError::incompleteDownloads(FileWorkflowSourceFolder folder, QStringList names)
{
    QString listed = names.mid(0, 2).join(u", "_s);
    if (names.size() >= 3)
        listed += u" and %1 more"_s.arg(names.size() - 2);
    return {Case::incompleteDownloads,
        u"The newest matching download in %1 is still downloading (%2)."_s.arg(displayName(folder), listed)};
}

FileWorkflowError FileWorkflowError::noMatchingFiles(FileWorkflowSourceFolder folder, FileWorkflowFileType type)
{
    return {Case::noMatchingFiles, u"There are no %1 files in %2."_s.arg(type.kindWord(), displayName(folder))};
}

// The sentence's promise holds because the executor throws this while still choosing files, before
// it calls the dump; it does not fit any later step.
FileWorkflowError FileWorkflowError::fileUnavailable(QString name)
{
    return {Case::fileUnavailable, u"‘%1’ is no longer available. Nothing was added to the file dump."_s.arg(name)};
}

} // namespace zindle
