/*
 * Exercises FileDumpStore, a list of file references kept in a SettingsFile, against real
 * temporary files, a recording desktop and a clock the tests move by hand. Adding, pinning,
 * opening, copying and removing go through the store, which reports its outcome in status and
 * reaches the clipboard and the file manager through FileDesktop. Time enters both as the moment
 * passed to a call and through the test clock, so the tests take now() afresh after advancing it.
 */
#include "Commands/Files/FileDesktop.h"
#include "Commands/Files/FileDumpStore.h"
#include "Doubles/TestClock.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// Stands in for the system desktop: it keeps the URLs handed to it and answers with values the
// test sets beforehand.
class RecordingDesktop final : public FileDesktop
{
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return opens;
    }
    QList<QUrl> fileURLs() const override { return clipboard; }
    bool setFileURL(const QUrl& url) override
    {
        copied.append(url);
        return true;
    }
    bool setText(const QString&) override { return true; }

    // What the store finds when it reads the clipboard; empty until a test fills it.
    QList<QUrl> clipboard;
    QList<QUrl> opened;
    QList<QUrl> copied;
    // Set to false to make the desktop refuse to open a file that does exist.
    bool opens = true;
};

class FileDumpStoreTest : public ::testing::Test
{
protected:
    // Creates an empty file on disk, since the store refuses paths where nothing exists. The check
    // is an EXPECT because ASSERT cannot be used in a function that returns a value.
    QUrl file(const QString& name)
    {
        QFile created(files.filePath(name));
        EXPECT_TRUE(created.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(files.filePath(name));
    }
    QDateTime now() const { return clock.currentDateTime(); }
    void advance(std::chrono::milliseconds by) { clock.advance(by); }

    testing::TestClock clock;
    TemporaryFolder files{u"dump-files"_s};
    // Must stay above settings, whose path is taken from this folder during construction. The
    // settings lie apart from the files being dumped.
    TemporaryFolder config{u"dump-settings"_s};
    SettingsFile settings{config.filePath(u"settings.json"_s)};
    RecordingDesktop desktop;
};

TEST_F(FileDumpStoreTest, addsRefreshesAndKeepsAcrossARestart)
{
    FileDumpStore dump(settings, desktop, false);
    const QUrl report = file(u"report.pdf"_s);
    const QUrl photo = file(u"photo.png"_s);
    ASSERT_TRUE(QFile::link(files.filePath(u"report.pdf"_s), files.filePath(u"link.pdf"_s)));
    // Four URLs make two entries: the repeated report counts once and the web address is passed
    // over.
    EXPECT_EQ(dump.add({report, photo, report, QUrl(u"https://example.com/a"_s)}, now()), 2);
    EXPECT_EQ(*dump.status, u"Added 2 files."_s);
    const QUuid first = dump.files->at(0).id;
    dump.togglePin(first, now());
    advance(std::chrono::minutes(5));
    // The link leads to the report already listed, so the call returns 1 yet the list stays at
    // two. The entry keeps its id and pin, and its date of adding moves to now.
    EXPECT_EQ(dump.add({QUrl::fromLocalFile(files.filePath(u"link.pdf"_s))}, now()), 1);
    EXPECT_EQ(*dump.status, u"Added 1 file."_s);
    ASSERT_EQ(dump.files->size(), 2u);
    EXPECT_EQ(dump.files->at(0).id, first);
    EXPECT_TRUE(dump.files->at(0).pinned);
    EXPECT_EQ(dump.files->at(0).addedAt, now());

    // The first store is still alive here, so its changes must have been saved as they were made,
    // not when it is destroyed.
    FileDumpStore reopened(settings, desktop, false);
    EXPECT_EQ(*reopened.files, *dump.files);
}

TEST_F(FileDumpStoreTest, addsAllOrNothing)
{
    FileDumpStore dump(settings, desktop, false);
    const QUrl kept = file(u"kept.txt"_s);
    // Gives the sentence of the failure, or an empty string when the add succeeds.
    const auto sentence = [&](const QList<QUrl>& urls) {
        try {
            dump.add(urls, now());
        } catch (const Failure& failure) {
            return failure.sentence();
        }
        return QString();
    };
    // A good file stands on both sides of the one that is gone. Neither may be added, which the
    // check for an empty list below confirms.
    EXPECT_EQ(sentence({kept, QUrl::fromLocalFile(files.filePath(u"gone.txt"_s)), kept}),
        u"‘gone.txt’ is no longer available. Copy the file again."_s);
    EXPECT_EQ(sentence({}), u"Copy files in your file manager first, then say ‘Add to file dump’."_s);
    EXPECT_EQ(sentence({QUrl(u"https://example.com"_s)}),
        u"The clipboard contains no files. Copy files in your file manager first."_s);
    EXPECT_TRUE(dump.files->empty());
    // Unlike add, addClipboard does not throw for an empty clipboard; it puts the same sentence
    // into status.
    dump.addClipboard();
    EXPECT_EQ(*dump.status, u"Copy files in your file manager first, then say ‘Add to file dump’."_s);
    // The second URL is a folder, which is taken as an entry and counted as a file in the status.
    desktop.clipboard = {kept, QUrl::fromLocalFile(files.path())};
    dump.addClipboard();
    EXPECT_EQ(*dump.status, u"Added 2 files."_s);
}

TEST_F(FileDumpStoreTest, expiresUnpinnedEntriesAfterTwoHours)
{
    // With true as the last argument, the store drops old entries while the clock moves, without a
    // call to expire.
    FileDumpStore dump(settings, desktop, true);
    dump.add({file(u"a"_s)}, now());
    dump.add({file(u"b"_s)}, now());
    const QUuid pinned = dump.files->at(1).id;
    dump.togglePin(pinned, now());
    // 100 milliseconds short of two hours both entries remain. The next step of 15 seconds passes
    // the limit by 14.9 seconds, enough for the store's own check to have run.
    advance(std::chrono::hours(2) - std::chrono::milliseconds(100));
    EXPECT_EQ(dump.files->size(), 2u);
    advance(std::chrono::seconds(15));
    ASSERT_EQ(dump.files->size(), 1u);
    EXPECT_EQ(dump.files->at(0).id, pinned);
    advance(std::chrono::hours(10));
    dump.togglePin(pinned, now()); // unpinned now: two fresh hours
    // One second short of two hours after unpinning, the entry stays; at exactly two hours it
    // goes, so the limit itself counts as expired.
    advance(std::chrono::hours(2) - std::chrono::seconds(1));
    dump.expire(now());
    EXPECT_EQ(dump.files->size(), 1u);
    advance(std::chrono::seconds(1));
    dump.expire(now());
    EXPECT_TRUE(dump.files->empty());
}

TEST_F(FileDumpStoreTest, opensAndCopiesWhereTheFileIsNow)
{
    FileDumpStore dump(settings, desktop, false);
    dump.add({file(u"draft.txt"_s), file(u"doomed.txt"_s)}, now());
    // Copies, not references, because the id of the removed entry is needed again at the end.
    const DumpFile draft = dump.files->at(0);
    const DumpFile doomed = dump.files->at(1);
    // Renamed behind the store's back. It must still find the file, use the new name in its
    // messages and on the clipboard, and leave the name in the entry as it was.
    ASSERT_TRUE(QFile::rename(files.filePath(u"draft.txt"_s), files.filePath(u"final.txt"_s)));
    dump.copy(draft.id);
    EXPECT_EQ(*dump.status, u"Copied final.txt."_s);
    EXPECT_EQ(desktop.copied.value(0).toLocalFile(), files.filePath(u"final.txt"_s));
    EXPECT_EQ(dump.files->at(0).name, u"draft.txt"_s);
    desktop.opens = false;
    dump.open(draft.id);
    EXPECT_EQ(*dump.status, u"Couldn’t open final.txt."_s);
    ASSERT_TRUE(QFile::remove(files.filePath(u"doomed.txt"_s)));
    dump.open(doomed.id);
    EXPECT_EQ(*dump.status, u"‘doomed.txt’ is unavailable. It may have been deleted or its drive disconnected."_s);
    // A file that cannot be found keeps its entry, since its drive may come back.
    EXPECT_EQ(dump.files->size(), 2u);
    // Removing an id that is not listed gives the same message and changes nothing.
    dump.remove(QUuid::createUuid());
    EXPECT_EQ(*dump.status, u"Removed from file dump. Original file unchanged."_s);
    dump.remove(doomed.id);
    dump.copy(doomed.id);
    EXPECT_EQ(*dump.status, u"This item has expired."_s);
}

TEST_F(FileDumpStoreTest, ordersPinnedThenNewest)
{
    FileDumpStore dump(settings, desktop, false);
    dump.add({file(u"1"_s), file(u"2"_s)}, now());
    advance(std::chrono::minutes(1));
    dump.add({file(u"3"_s)}, now());
    advance(std::chrono::minutes(1));
    dump.add({file(u"4"_s)}, now());
    // Entries are stored in the order of adding, so positions 0 and 2 are the files 1 and 3.
    // Sorting puts the pinned ones first, newest first: 3, 1, then the unpinned 4, 2. Pinning must
    // not move entries in files, or the second index would hit another file.
    dump.togglePin(dump.files->at(0).id, now());
    dump.togglePin(dump.files->at(2).id, now());
    QStringList order;
    for (const DumpFile& entry : dump.sortedFiles())
        order.append(entry.name);
    EXPECT_EQ(order, (QStringList{u"3"_s, u"1"_s, u"4"_s, u"2"_s}));
}

TEST_F(FileDumpStoreTest, startsEmptyFromAnEntryItCannotRead)
{
    {
        // This store is gone before the settings are altered, so it cannot write its own list over
        // the damaged one.
        FileDumpStore dump(settings, desktop, false);
        dump.add({file(u"a"_s)}, now());
    }
    QJsonArray stored = QJsonDocument::fromJson(*settings.data(FileDumpStore::key)).array();
    QJsonObject entry = stored[0].toObject();
    entry.remove(u"pinned"_s);
    // One sound entry now stands beside one without its pin. The whole list is given up, not just
    // the bad entry.
    stored.append(entry);
    settings.setData(FileDumpStore::key, QJsonDocument(stored).toJson());
    FileDumpStore dump(settings, desktop, false);
    EXPECT_TRUE(dump.files->empty());
}

} // namespace
} // namespace zindle
