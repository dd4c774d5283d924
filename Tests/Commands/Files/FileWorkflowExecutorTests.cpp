/*
 * Runs FileWorkflowExecutor on a temporary folder and checks which files it puts into a
 * FileDumpStore, in what order, and which sentence explains a refusal. Two callbacks replace the
 * system: one maps the requested source to the test folder, the other gives dates from a map, so
 * the ranking does not depend on when the files were written. run() drives the asynchronous task
 * to its end, and failure() turns a thrown Failure into text. The last test reads real dates from
 * the file system instead.
 */
#include "Commands/Files/FileDesktop.h"
#include "Commands/Files/FileDumpStore.h"
#include "Commands/Files/FileWorkflowExecutor.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// Satisfies the store's constructor; the tests here check neither the clipboard nor opening files.
class NoDesktop final : public FileDesktop
{
public:
    bool open(const QUrl&) override { return true; }
    QList<QUrl> fileURLs() const override { return {}; }
    bool setFileURL(const QUrl&) override { return true; }
    bool setText(const QString&) override { return true; }
};

class FileWorkflowExecutorTest : public ::testing::Test
{
protected:
    // A file whose only date is `minutes` after a fixed start; `added` gives it a date of adding too.
    void addFile(const QString& name, int minutes, std::optional<int> added = std::nullopt)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        FileWorkflowFileMetadata metadata;
        metadata.modificationDate = start.addSecs(minutes * 60);
        if (added)
            metadata.dateAdded = start.addSecs(*added * 60);
        // The key is the full path, as the executor asks for it. A file made without addFile has
        // no dates, and the lookup with at() throws for it.
        dates[folder.filePath(name)] = metadata;
    }

    FileWorkflowExecutor executor()
    {
        return FileWorkflowExecutor([this](FileWorkflowSourceFolder) { return folder.path(); },
            [this](const QString& path) { return dates.at(path); });
    }

    QStringList names(const FileWorkflowExecutionResult& result)
    {
        QStringList list;
        for (const QString& path : result.paths)
            list.append(QFileInfo(path).fileName());
        return list;
    }

    FileWorkflowExecutionResult run(FileWorkflowRequest request)
    {
        // The executor is a temporary that lives until the end of this statement, so the task has
        // to finish inside runTask.
        return testing::runTask(executor().execute(request, &dump, start));
    }

    std::string failure(FileWorkflowRequest request)
    {
        try {
            run(request);
        } catch (const Failure& error) {
            return error.sentence().toStdString();
        }
        // An ordinary value rather than a test failure, so that an unexpected success shows up in
        // the comparison.
        return "no failure";
    }

    testing::TestClock clock;
    TemporaryFolder root{u"workflow"_s};
    TemporaryFolder settingsRoot{u"workflow-settings"_s};
    // Declaration order matters from here on: the folder is built from root, settings from
    // settingsRoot, and the dump from settings and desktop.
    QDir folder{root.path()};
    SettingsFile settings{settingsRoot.filePath(u"settings.json"_s)};
    NoDesktop desktop;
    FileDumpStore dump{settings, desktop, false};
    QDateTime start = QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc());
    std::map<QString, FileWorkflowFileMetadata> dates;

    static FileWorkflowRequest request(int count, FileWorkflowFileType type = FileWorkflowFileType::any())
    {
        return {.source = FileWorkflowSourceFolder::downloads, .count = count, .fileType = std::move(type)};
    }
};

TEST_F(FileWorkflowExecutorTest, takesTheNewestFilesIntoTheDump)
{
    addFile(u"a.txt"_s, 1);
    addFile(u"b.txt"_s, 5);
    addFile(u"c.txt"_s, 5);
    // A date of adding outranks the date of change, so this file counts as minute 0 and comes
    // last, not first.
    addFile(u"d.txt"_s, 9, 0); // added first, however late it changed
    addFile(u"e.txt"_s, 3);
    // The latest date of all, yet hidden files are not taken.
    addFile(u".hidden.txt"_s, 20);
    // Has no dates in the map, so the executor must pass over folders before it asks for dates.
    ASSERT_TRUE(folder.mkdir(u"sub.txt"_s));
    // b and c tie at minute 5 and are ordered by name, then e follows at minute 3; a at 1 and d at
    // 0 are left out.
    const auto result = run(request(3));
    EXPECT_EQ(names(result), (QStringList{u"b.txt"_s, u"c.txt"_s, u"e.txt"_s}));
    ASSERT_EQ(dump.files->size(), 3u);
    EXPECT_EQ(dump.files->at(0).name, u"b.txt"_s);
    // Asking for more than there is takes what there is: five visible files, and no failure.
    EXPECT_EQ(names(run(request(9))).size(), 5);
}

TEST_F(FileWorkflowExecutorTest, waitsForMatchingDownloads)
{
    addFile(u"one.png"_s, 1);
    addFile(u"two.png"_s, 2);
    addFile(u"old.pdf"_s, 0);
    addFile(u"clip.mov.part"_s, 3);
    addFile(u"Report.pdf.crdownload"_s, 4);
    const auto images = FileWorkflowFileType::category(FileWorkflowFileCategory::image);
    // old.pdf is complete, but the download from minute 4 is newer and will be a pdf once its
    // suffix is gone. Taking the older file would give the user the wrong one.
    EXPECT_EQ(failure(request(1, FileWorkflowFileType::fileExtension(u"pdf"_s))),
        "The newest matching download in Downloads is still downloading (Report.pdf.crdownload).");
    // Neither download will be an image, so they do not hold up a request that two finished images
    // can fill.
    EXPECT_EQ(names(run(request(2, images))), (QStringList{u"two.png"_s, u"one.png"_s}));
    // The third image is lacking, and now downloads of other types are named as well, newest
    // first: minute 4, then minute 3.
    EXPECT_EQ(failure(request(3, images)),
        "The newest matching download in Downloads is still downloading (Report.pdf.crdownload, clip.mov.part).");
    EXPECT_EQ(FileWorkflowExecutor::completedName(u"Report.PDF.crdownload"_s), u"Report.PDF"_s);
}

TEST_F(FileWorkflowExecutorTest, tellsWhyNothingWasTaken)
{
    EXPECT_EQ(failure(request(1)), "The Downloads folder is empty.");
    ASSERT_TRUE(folder.mkdir(u"only-a-folder"_s));
    // A subfolder does not count as content.
    EXPECT_EQ(failure(request(1)), "The Downloads folder is empty.");
    EXPECT_EQ(
        failure(request(1, FileWorkflowFileType::fileExtension(u"pdf"_s))), "There are no pdf files in Downloads.");
    addFile(u"upper.pdf"_s, 1);
    // The extension in the request is compared as written, so "PDF" does not find upper.pdf.
    // Requests parsed from text carry it in lower case.
    EXPECT_EQ(
        failure(request(1, FileWorkflowFileType::fileExtension(u"PDF"_s))), "There are no PDF files in Downloads.");
    // The executor checks the count itself and does not rely on the caller having called
    // validate().
    EXPECT_EQ(failure(request(21)), "Choose between 1 and 20 files.");
    // Without the second callback the executor falls back on its own source of dates, which does
    // not matter here as the folder does not exist.
    const FileWorkflowExecutor missing([&](FileWorkflowSourceFolder) { return root.filePath(u"gone"_s); });
    try {
        testing::runTask(missing.execute(request(1), &dump, start));
        ADD_FAILURE();
    } catch (const FileWorkflowError& error) {
        EXPECT_EQ(error.sentence(), u"The Downloads folder is unavailable."_s);
    }
    EXPECT_TRUE(dump.files->empty());
}

TEST_F(FileWorkflowExecutorTest, readsTheSystemDates)
{
    addFile(u"dated.txt"_s, 0);
    const auto metadata = FileWorkflowExecutor::fileDates(folder.filePath(u"dated.txt"_s));
    EXPECT_FALSE(metadata.dateAdded);
    ASSERT_TRUE(metadata.modificationDate);
    // A minute of slack either way allows for a slow run and for coarse file times.
    EXPECT_LT(std::abs(metadata.modificationDate->secsTo(QDateTime::currentDateTimeUtc())), 60);
    // A path that is not there raises an error instead of giving empty dates, which would look
    // like a file without any.
    EXPECT_THROW(FileWorkflowExecutor::fileDates(folder.filePath(u"none"_s)), FileWorkflowExecutor::SystemFailure);
}

} // namespace
} // namespace zindle
