/*
 * Holds two file systems to one set of expectations, then checks each where they differ. The
 * shared tests run once per name in the instantiation, and the fixture turns that name into an
 * implementation rooted in a temporary folder. They cover replacing content, missing paths, nested
 * folders and moves. The separate tests cover removing folders, listing and the cache root.
 */
#include "ModelStore/FoundationFileSystem.h"
#include "ModelStore/ModelStoreError.h"
#include "ModelStore/POSIXFileSystem.h"
#include "ModelStore/SHA256.h"

#include "Support/Files/Files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kvt {
namespace {

class FileSystems : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // One side is made a std::string so that the text is compared; two char pointers would
        // compare addresses. Any name but "posix" selects the Foundation file system.
        if (GetParam() == std::string("posix"))
            fs = std::make_shared<POSIXFileSystem>(folder.path());
        else
            fs = std::make_shared<FoundationFileSystem>(folder.path());
    }
    QString at(const QString& name) const { return folder.filePath(name); }

    // Built with the fixture, before SetUp runs, so its path is ready when fs is made.
    zindle::TemporaryFolder folder{QStringLiteral("kvt-fs")};
    std::shared_ptr<FileSystem> fs;
};

TEST_P(FileSystems, WritesReadsAndReplaces)
{
    fs->write(at(QStringLiteral("f")), "a longer first content");
    // Shorter than the first content on purpose: a write that did not truncate would leave 22
    // bytes, not 3.
    fs->write(at(QStringLiteral("f")), "new");
    EXPECT_EQ(fs->read(at(QStringLiteral("f"))), QByteArray("new"));
    EXPECT_EQ(fs->size(at(QStringLiteral("f"))), 3);
    fs->write(at(QStringLiteral("empty")), QByteArray());
    EXPECT_EQ(fs->read(at(QStringLiteral("empty"))), QByteArray());
    EXPECT_EQ(fs->digest(at(QStringLiteral("f"))).sha256, SHA256::hexDigest("new"));
    EXPECT_EQ(fs->digest(at(QStringLiteral("empty"))).size, 0);
    // A missing file has no size, while read and digest throw for it, and removing it is no error.
    EXPECT_FALSE(fs->size(at(QStringLiteral("missing"))));
    EXPECT_THROW(fs->read(at(QStringLiteral("missing"))), ModelStoreError);
    EXPECT_THROW(fs->digest(at(QStringLiteral("missing"))), ModelStoreError);
    fs->remove(at(QStringLiteral("missing")));
}

TEST_P(FileSystems, MakesFoldersAlongThePathAndStopsAtAFile)
{
    fs->makeDirectory(at(QStringLiteral("a/b/c")));
    // Making a folder that already exists must succeed without complaint.
    fs->makeDirectory(at(QStringLiteral("a/b/c")));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("a/b/c"))).isDir());
    fs->write(at(QStringLiteral("file")), "x");
    try {
        fs->makeDirectory(at(QStringLiteral("file/sub")));
        // FAIL returns from the test rather than throwing a ModelStoreError, so the catch below
        // can't hide it.
        FAIL() << "made a folder under a file";
    } catch (const ModelStoreError& error) {
        EXPECT_EQ(error.kind(), ModelStoreError::Kind::io);
    }
}

TEST_P(FileSystems, AMoveReplacesTheDestinationOrLeavesItInPlace)
{
    fs->write(at(QStringLiteral("source")), "new");
    fs->write(at(QStringLiteral("destination")), "old");
    fs->move(at(QStringLiteral("source")), at(QStringLiteral("destination")));
    EXPECT_EQ(fs->read(at(QStringLiteral("destination"))), QByteArray("new"));
    EXPECT_FALSE(fs->exists(at(QStringLiteral("source"))));

    // With no source the move throws, and the destination must keep the content from the move
    // before.
    EXPECT_THROW(fs->move(at(QStringLiteral("gone")), at(QStringLiteral("destination"))), ModelStoreError);
    EXPECT_EQ(fs->read(at(QStringLiteral("destination"))), QByteArray("new"));
}

INSTANTIATE_TEST_SUITE_P(, FileSystems, ::testing::Values("posix", "platform"));

TEST(POSIXFileSystem, KeepsFoldersAndListsNothing)
{
    const zindle::TemporaryFolder folder(QStringLiteral("kvt-posix"));
    const POSIXFileSystem fs(folder.path());
    fs.makeDirectory(folder.filePath(QStringLiteral("d")));
    // Removing a folder here does nothing and raises no error, so d still exists afterwards and
    // even has a size.
    fs.remove(folder.filePath(QStringLiteral("d")));
    EXPECT_TRUE(fs.exists(folder.filePath(QStringLiteral("d"))));
    EXPECT_TRUE(fs.size(folder.filePath(QStringLiteral("d"))).has_value());
    EXPECT_TRUE(fs.listDirectory(folder.path()).isEmpty());
    EXPECT_EQ(fs.defaultCacheRoot(), folder.path());
}

TEST(FoundationFileSystem, RemovesTreesListsHiddenEntriesAndFindsTheCacheRoot)
{
    const zindle::TemporaryFolder folder(QStringLiteral("kvt-platform"));
    const FoundationFileSystem fs;
    fs.makeDirectory(folder.filePath(QStringLiteral("tree/.hidden")));
    fs.write(folder.filePath(QStringLiteral("tree/.hidden/f")), "x");
    // Entries come back as bare names, hidden ones included, without "." and "..".
    EXPECT_EQ(fs.listDirectory(folder.filePath(QStringLiteral("tree"))), QStringList{QStringLiteral(".hidden")});
    fs.remove(folder.filePath(QStringLiteral("tree")));
    EXPECT_FALSE(fs.exists(folder.filePath(QStringLiteral("tree"))));
    EXPECT_TRUE(fs.listDirectory(folder.filePath(QStringLiteral("missing"))).isEmpty());

    // The environment belongs to the whole process, so the variable is unset again before the
    // fallback to ~/.cache is checked and before other tests run. With a null root the variable
    // decides; a root given by the caller comes back unchanged.
    qputenv("XDG_CACHE_HOME", folder.path().toUtf8());
    EXPECT_EQ(FoundationFileSystem(QString()).defaultCacheRoot(), folder.path());
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(FoundationFileSystem().defaultCacheRoot(), QDir::homePath() + QStringLiteral("/.cache"));
    EXPECT_EQ(FoundationFileSystem(QStringLiteral("/r")).defaultCacheRoot(), QStringLiteral("/r"));
}

} // namespace
} // namespace kvt
