/*
 * Checks the path of a file request from text to value: FileCommandWorkflow::parse yields a
 * FileWorkflowRequest or nothing, validate() enforces its limits, and toJson and fromJson carry it
 * through storage. requiresFileWorkflow covers the gap in between, telling a file request that
 * could not be read from a text about something else. The last test fixes the sentences that
 * FileWorkflowError shows to the user.
 */
#include "Commands/Files/FileCommandWorkflow.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using Folder = FileWorkflowSourceFolder;
using Type = FileWorkflowFileType;

// One row of the table; an empty request means that the parser must refuse the text.
struct Reading
{
    const char* text;
    std::optional<FileWorkflowRequest> request;
};

// The default type accepts files of any kind, so a row names a type just where the text does.
FileWorkflowRequest request(Folder folder, int count, Type type = Type::any())
{
    return {.source = folder, .count = count, .fileType = std::move(type)};
}

TEST(FileCommandWorkflow, readsRequestsItCanAccountFor)
{
    // The parser must account for the whole text, so a second action, a negation, a line break or
    // a semicolon refuses it rather than being skipped. The count has rules of its own: "latest
    // pdfs" without a number means 1, "last couple" means 2, but "latest files" without a number
    // is refused. The folder may come from an opening clause, as in "open downloads and copy",
    // though not from a closing one. "spreadsheets" asks for the document category, while
    // "documents" as a type is refused, being also the name of a folder.
    const std::vector<Reading> readings{
        {"Add the last two files from Downloads to my file dump", request(Folder::downloads, 2)},
        {"copy the latest pdf from my desktop to the file dump please",
            request(Folder::desktop, 1, Type::fileExtension(u"pdf"_s))},
        {"copy the 3 latest images from documents to the filedump",
            request(Folder::documents, 3, Type::category(FileWorkflowFileCategory::image))},
        {"copy the latest 2 xls files from documents to the file dump",
            request(Folder::documents, 2, Type::fileExtension(u"xls"_s))},
        {"open downloads and copy the latest file to the file dump", request(Folder::downloads, 1)},
        {"copy the last couple of files from the downloads folder to the file dump", request(Folder::downloads, 2)},
        {"copy the latest pdfs from downloads to the file dump",
            request(Folder::downloads, 1, Type::fileExtension(u"pdf"_s))},
        {"copy the latest spreadsheets from desktop to the file dump",
            request(Folder::desktop, 1, Type::category(FileWorkflowFileCategory::document))},
        {"Cópy the latest PDF from Desktop to the file dump",
            request(Folder::desktop, 1, Type::fileExtension(u"pdf"_s))},
        // Refusals.
        {"copy a couple of files from the downloads folder to the file dump", std::nullopt},
        {"don't copy the latest file from downloads to the file dump", std::nullopt},
        {"copy the latest file from downloads\nto the file dump", std::nullopt},
        {"copy the latest file from downloads; to the file dump", std::nullopt},
        {"copy the last 21 files from downloads to the file dump", std::nullopt},
        {"copy the last 2 files and 3 images from downloads to the file dump", std::nullopt},
        {"copy the latest pdf and png from downloads to the file dump", std::nullopt},
        {"copy the latest files from downloads to the file dump", std::nullopt},
        {"copy the latest file from downloads to the file dump and open it", std::nullopt},
        {"copy the latest file to the file dump and open downloads", std::nullopt},
        {"open the my downloads and copy the latest file to the file dump", request(Folder::downloads, 1)},
        {"open now downloads and copy the latest file to the file dump", std::nullopt},
        {"copy the latest sound files from downloads to the file dump", std::nullopt},
        {"copy the latest documents from downloads to the file dump", std::nullopt},
        {"delete the latest file from downloads to the file dump", std::nullopt},
        {"copy the latest file from downloads", std::nullopt},
        // A number that counts no file is not read as one file.
        {"copy the last three from downloads to the file dump", std::nullopt},
        {"copy the latest three sounds from desktop to the file dump", std::nullopt},
        {"copy the latest 99999999999999999999999 file from desktop to the file dump", std::nullopt},
    };
    // The texts are plain char pointers, and the accented "Cópy" survives only if they are decoded
    // as UTF-8.
    for (const Reading& reading : readings)
        EXPECT_EQ(FileCommandWorkflow::parse(QString::fromUtf8(reading.text)), reading.request) << reading.text;
}

TEST(FileCommandWorkflow, refusesTextsOverThreeHundredCharacters)
{
    // The sentence has 52 characters and " now" has 4, so 62 repeats give 52 + 248 = 300, the
    // longest text accepted. The filler must be words the parser ignores, or the text would be
    // refused for another reason.
    const QString courtesy = u" now"_s.repeated(62);
    const QString exact = u"copy the latest file from downloads to the file dump"_s + courtesy;
    ASSERT_EQ(exact.size(), 300);
    EXPECT_TRUE(FileCommandWorkflow::parse(exact));
    // The doubled space brings the text to 301. Counted after collapsing spaces it would be 300
    // again and fit, so the limit applies to the text as given.
    EXPECT_FALSE(FileCommandWorkflow::parse(u"copy  the latest file from downloads to the file dump"_s + courtesy));
}

TEST(FileCommandWorkflow, tellsFileRequestsItCannotRead)
{
    // parse refuses this same text in the table above. The answer true lets a caller say that a
    // file request was not understood instead of trying it as another command.
    EXPECT_TRUE(FileCommandWorkflow::requiresFileWorkflow(u"copy the latest files from downloads to the file dump"_s));
    EXPECT_TRUE(FileCommandWorkflow::requiresFileWorkflow(u"grab the newest pdfs from downloads"_s));
    // A folder without files to take, or files from a folder that is no source here, is not a file
    // request, and neither is blank text.
    EXPECT_FALSE(FileCommandWorkflow::requiresFileWorkflow(u"open downloads"_s));
    EXPECT_FALSE(FileCommandWorkflow::requiresFileWorkflow(u"copy the latest file from my music"_s));
    EXPECT_FALSE(FileCommandWorkflow::requiresFileWorkflow(u"  "_s));
}

TEST(FileWorkflowRequest, validatesAndCodes)
{
    // 0 and 21 lie just outside the accepted range of 1 to 20.
    EXPECT_THROW(request(Folder::desktop, 0).validate(), FileWorkflowError);
    EXPECT_THROW(request(Folder::desktop, 21).validate(), FileWorkflowError);
    try {
        request(Folder::desktop, 21).validate();
    } catch (const FileWorkflowError& error) {
        EXPECT_EQ(error.sentence(), u"Choose between 1 and 20 files."_s);
    }
    // An extension is given without its dot, must not be empty and must not contain a space.
    for (const QString& bad : {u".pdf"_s, u""_s, u"p f"_s}) {
        try {
            request(Folder::desktop, 1, Type::fileExtension(bad)).validate();
            // Reached only when validate() lets the bad extension through; without it the loop
            // would pass in silence.
            ADD_FAILURE() << bad.toStdString();
        } catch (const FileWorkflowError& error) {
            EXPECT_EQ(error.sentence(), u"The file type is invalid."_s);
        }
    }
    const FileWorkflowRequest original = request(Folder::documents, 4, Type::fileExtension(u"pdf"_s));
    EXPECT_EQ(FileWorkflowRequest::fromJson(original.toJson()), original);
    QJsonObject folder = original.toJson();
    // An unknown kind is rejected while reading, not turned into a type that matches anything.
    folder[u"fileType"_s] = QJsonObject{{u"kind"_s, u"folder"_s}};
    EXPECT_THROW(FileWorkflowRequest::fromJson(folder), Failure);
    QJsonObject missing = original.toJson();
    // No default stands in for an absent field, so stored requests must carry the ranking even
    // though the helper above never sets it.
    missing.remove(u"ranking"_s);
    EXPECT_THROW(FileWorkflowRequest::fromJson(missing), Failure);
}

TEST(FileWorkflowError, namesTheWaitingDownloads)
{
    // Two names are listed in full. With five, the first two are listed and the rest counted: 5 -
    // 2 = 3 more.
    EXPECT_EQ(FileWorkflowError::incompleteDownloads(Folder::downloads, {u"a"_s, u"b"_s}).sentence(),
        u"The newest matching download in Downloads is still downloading (a, b)."_s);
    EXPECT_EQ(
        FileWorkflowError::incompleteDownloads(Folder::downloads, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}).sentence(),
        u"The newest matching download in Downloads is still downloading (a, b and 3 more)."_s);
    EXPECT_EQ(FileWorkflowError::noMatchingFiles(Folder::desktop, Type::any()).sentence(),
        u"There are no matching files in Desktop."_s);
}

} // namespace
} // namespace zindle
