/*
 * Checks the file helpers on the real file system: permissions through stat, contents by reading
 * them back, and leftovers by listing a folder with its hidden entries. Most tests work on one
 * target in a temporary folder that the fixture owns. Some change what belongs to the whole
 * process, such as the umask, the file size limit, a signal's handling or environment variables,
 * and put it back before they end. Such tests cannot share a process with others running at the
 * same time.
 */
#include "Support/Files/Files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zindle;

namespace {

// Keeps the lower twelve bits: the permissions together with the setuid, setgid and sticky bits. A
// path that cannot be examined gives -1, which equals no mode.
int modeOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

void restoreEnvironment(const char* name, const QByteArray& value)
{
    // qgetenv gives a null array for a variable that was not set and an empty one for a variable
    // set to nothing. Testing for null keeps the two apart, so an unset variable is not put back
    // as an empty one.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

class Files : public ::testing::Test
{
protected:
    TemporaryFolder folder{QStringLiteral("files-")};
    QString target = folder.filePath(QStringLiteral("library.json"));

    QStringList entries() const
    {
        // Hidden entries are asked for because the temporary files begin with a dot; without them
        // a leftover would go unseen.
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(Files, AtomicWritesReplaceTheFileWithTheModeAsked)
{
    // With no bits masked, the modes below are those the code asked for and not ones the user's
    // umask happened to narrow.
    const mode_t previousMask = ::umask(0);
    writeFileAtomically(target, "first", FileMode::shared);
    EXPECT_EQ(modeOf(target), 0644);
    // No mode is given here, and the file goes from 0644 to 0600: the replacement does not take
    // over the mode of the file it replaces.
    writeFileAtomically(target, "second");
    EXPECT_EQ(modeOf(target), 0600);
    ::umask(previousMask);
    EXPECT_EQ(readWholeFile(target), "second");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("library.json")});
    // Empty data is written as an empty file and is no failure.
    writeFileAtomically(target, {});
    EXPECT_EQ(readWholeFile(target), QByteArray());
}

// A large file that others may read once it is complete: while it is being written, only its owner may read it.
TEST_F(Files, AFileBeingWrittenIsTheOwnersAlone)
{
    // 128 MiB, so that the write takes long enough for the loop below to catch it halfway.
    const QByteArray data(128 * 1024 * 1024, 'x');
    std::atomic<bool> written = false;
    std::thread writer([&] {
        writeFileAtomically(target, data, FileMode::shared);
        written = true;
    });
    int seenMode = -1;
    while (seenMode < 0 && !written) {
        for (const QString& name : entries()) {
            const QFileInfo partial(folder.filePath(name));
            // A size above zero and below the whole shows that the write is under way, neither
            // just begun nor complete.
            if (name.endsWith(u".tmp") && partial.size() > 0 && partial.size() < data.size())
                seenMode = modeOf(partial.filePath());
        }
    }
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the process.
    writer.join();
    ASSERT_NE(seenMode, -1) << "the write ended before it was seen";
    EXPECT_EQ(seenMode, 0600);
    EXPECT_EQ(modeOf(target), 0644);
}

TEST_F(Files, AFullDiskLeavesTheOldFileAndNoTemporaryOne)
{
    writeFileAtomically(target, "the old library");
    // A file size limit makes writes fail past it as a full disk would, even for root.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous = {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered, since a process without privileges can raise that again up
    // to the hard one. With the signal ignored, a write past 4,096 bytes returns an error; by
    // default the signal would end the process.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // 100,000 bytes do not fit under the limit of 4,096, so the write breaks off partway and its
    // partial file has to be cleaned up.
    EXPECT_THROW(writeFileAtomically(target, QByteArray(100'000, 'x')), FileFailure);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The signal comes back only after the limit has been lifted, so that no write in between can
    // end the process.
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_EQ(readWholeFile(target), "the old library");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("library.json")});
}

TEST_F(Files, AFailedReplaceLeavesWhatWasThere)
{
    // A folder in the way cannot be replaced by a file.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("library.json/inside")));
    // The new contents can be written beside the folder, and it is the replacing that fails. The
    // temporary file has to be removed at that late step too.
    EXPECT_THROW(writeFileAtomically(target, "new"), FileFailure);
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("library.json")});

    // This one fails earlier, as there is no folder in which the temporary file could be made.
    EXPECT_THROW(writeFileAtomically(folder.filePath(QStringLiteral("absent/file")), "new"), FileFailure);
}

TEST_F(Files, AReadOnlyFolderKeepsTheOldFile)
{
    // The effective user is asked for, as permissions are checked against that one.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    writeFileAtomically(target, "old");
    // The folder can be listed and entered, but no entry can be made in it. Replacing needs a new
    // entry, so it fails although the old file itself is writable. The mode is put back below so
    // that the folder can be emptied at the end.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0500), 0);
    EXPECT_THROW(writeFileAtomically(target, "new"), FileFailure);
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    EXPECT_EQ(readWholeFile(target), "old");
}

TEST_F(Files, OnlyTheStaleTemporaryFilesOfThatFileAreRemoved)
{
    writeFileAtomically(target, "the library");
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    writeFileAtomically(elsewhere, "someone's");
    // The pattern is a dot, the name of the target, a dot, six letters or digits, and ".tmp".
    const QString stale[] = {QStringLiteral(".library.json.a1B2c3.tmp"), QStringLiteral(".library.json.ZZZZZZ.tmp")};
    for (const QString& name : stale)
        writeFileAtomically(folder.filePath(name), "a sealed copy", FileMode::shared);
    // Each name misses the pattern in one respect: three characters in place of six, another
    // ending, another file's name, and no leading dot.
    const QStringList kept = {QStringLiteral(".library.json.abc.tmp"), QStringLiteral(".library.json.a1B2c3.bak"),
        QStringLiteral(".other.json.a1B2c3.tmp"), QStringLiteral("library.json.a1B2c3.tmp")};
    for (const QString& name : kept)
        writeFileAtomically(folder.filePath(name), "not ours to remove");
    // A link and a folder of that pattern are not what a write leaves behind.
    ASSERT_TRUE(QFile::link(elsewhere, folder.filePath(QStringLiteral(".library.json.link00.tmp"))));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral(".library.json.fold00.tmp")));

    removeStaleTemporaryFiles(target);
    QStringList expected = kept +
        QStringList{QStringLiteral("library.json"), QStringLiteral("elsewhere"),
            QStringLiteral(".library.json.link00.tmp"), QStringLiteral(".library.json.fold00.tmp")};
    // Both lists are sorted the same way, because the order in which a folder is listed need not
    // be that of QStringList.
    expected.sort();
    QStringList left = entries();
    left.sort();
    EXPECT_EQ(left, expected);
    // The link pointed here, so this also shows that the removal did not follow it.
    EXPECT_EQ(readWholeFile(elsewhere), "someone's");
    EXPECT_EQ(readWholeFile(target), "the library");
    // A folder that does not exist has nothing stale in it, and the call has to return without
    // throwing.
    removeStaleTemporaryFiles(folder.filePath(QStringLiteral("absent/file")));
}

TEST_F(Files, ReadingTellsAbsentFromUnreadable)
{
    // Absence is an ordinary answer for this function and a failure for readWholeFile. Something
    // that exists but cannot be read as a file, such as the folder below, is a failure for both
    // kinds of caller.
    EXPECT_EQ(readFileIfPresent(target), std::nullopt);
    EXPECT_THROW(readWholeFile(target), FileFailure);
    writeFileAtomically(target, "data");
    EXPECT_EQ(readFileIfPresent(target), QByteArray("data"));
    EXPECT_THROW(readFileIfPresent(folder.path()), FileFailure);
}

TEST_F(Files, PrivateFoldersAndTemporaryFilesAreTheOwnersAlone)
{
    const QString nested = folder.filePath(QStringLiteral("a/b"));
    // Neither "a" nor "a/b" exists yet, so the parent is made on the way.
    ensurePrivateFolder(nested);
    EXPECT_EQ(modeOf(nested), 0700);
    ::chmod(QFile::encodeName(nested).constData(), 0755);
    // A folder that is already there is not taken as it is: its mode goes from 0755 back to 0700.
    ensurePrivateFolder(nested);
    EXPECT_EQ(modeOf(nested), 0700);

    EXPECT_EQ(modeOf(privateTemporaryFolder()), 0700);
    EXPECT_EQ(modeOf(folder.path()), 0700);
    // The file exists once the call returns, so the second call with the same prefix and ending
    // has to find another name. The caller owns both files and removes them.
    const QString first = createPrivateTemporaryFile(QStringLiteral("clip-"), QStringLiteral(".wav"));
    const QString second = createPrivateTemporaryFile(QStringLiteral("clip-"), QStringLiteral(".wav"));
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("clip-")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".wav")));
    EXPECT_EQ(modeOf(first), 0600);
    QFile::remove(first);
    QFile::remove(second);

    QString removed;
    {
        // Holds a file when it goes out of scope, so its destructor has to remove the contents
        // along with the folder.
        TemporaryFolder scratch(QStringLiteral("scratch-"));
        removed = scratch.path();
        writeFileAtomically(scratch.filePath(QStringLiteral("x")), "x");
    }
    EXPECT_FALSE(QFileInfo::exists(removed));
}

TEST(TemporaryFiles, WithoutARuntimeFolderTheSharedOneMustBeOurs)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temporary = qgetenv("TMPDIR");
    // Taken before TMPDIR is changed, because QDir::tempPath reads that variable.
    const QString shared = QDir::tempPath() + QStringLiteral("/zindle-files-test");
    // A run that broke off may have left its folder and link behind, and making the link again
    // would then fail.
    QDir(shared).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(shared));
    qputenv("TMPDIR", QFile::encodeName(shared));
    qunsetenv("XDG_RUNTIME_DIR");
    // The name carries the user's id, as users share the folder above it.
    const QString ours = shared + QStringLiteral("/zindle-") + QString::number(::getuid());

    EXPECT_TRUE(privateTemporaryFolder().startsWith(ours));
    EXPECT_EQ(modeOf(ours), 0700);
    // Someone replaced our folder with a link to theirs.
    QDir(ours).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/theirs")));
    // The link leads to a folder that belongs to this same user, so a check of the owner that
    // follows links would pass. The refusal has to come from looking at the link itself.
    ASSERT_TRUE(QFile::link(shared + QStringLiteral("/theirs"), ours));
    EXPECT_THROW(privateTemporaryFolder(), FileFailure);
    // Nothing may have been made through the link before it was refused.
    EXPECT_FALSE(QFileInfo::exists(shared + QStringLiteral("/theirs/zindle")));

    restoreEnvironment("XDG_RUNTIME_DIR", runtime);
    restoreEnvironment("TMPDIR", temporary);
    QDir(shared).removeRecursively();
}

} // namespace
