/*
 * Checks where the app keeps its files and with which permissions. Every test points the two XDG
 * variables at a temporary folder first, so nothing touches the real home, and paths are asked for
 * after that because they follow the environment at the time of the call.
 */
#include "Storage/AppPaths.h"

#include "Support/Files/Files.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zindle;

namespace {

class AppPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    }
    void TearDown() override
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }

    static int mode(const QString& path)
    {
        // Zeroed first, so a path that cannot be read should give mode 0, which no test expects.
        struct stat info{};
        ::stat(QFile::encodeName(path).constData(), &info);
        return int(info.st_mode & 0777);
    }

    TemporaryFolder folder{QStringLiteral("paths-")};
};

} // namespace

TEST_F(AppPathsTest, FoldersFollowTheDesktopsBaseFolders)
{
    const QString name = AppPaths::development() ? QStringLiteral("Zindle Development") : QStringLiteral("Zindle");
    EXPECT_EQ(AppPaths::root(), folder.filePath(QStringLiteral("data/")) + name);
    EXPECT_EQ(AppPaths::modelsFolder(), AppPaths::root() + QStringLiteral("/Models"));
    EXPECT_EQ(AppPaths::historyFile(), AppPaths::root() + QStringLiteral("/history.encrypted"));
    EXPECT_EQ(AppPaths::settingsFolder(), folder.filePath(QStringLiteral("config/")) + name);
    // Asking for a path creates nothing on disk.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::root()));

    // A relative XDG path is ignored in favour of the default under the home folder.
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(AppPaths::root(), QDir::homePath() + QStringLiteral("/.local/share/") + name);
}

TEST_F(AppPathsTest, CreatingTheModelsFolderMakesPrivateFoldersAndLeavesExistingOnesAlone)
{
    const QString data = folder.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    ::chmod(QFile::encodeName(data).constData(), 0755);

    AppPaths::create();
    EXPECT_EQ(mode(AppPaths::root()), 0700);
    EXPECT_EQ(mode(AppPaths::modelsFolder()), 0700);
    EXPECT_EQ(mode(data), 0755);

    ::chmod(QFile::encodeName(AppPaths::modelsFolder()).constData(), 0750);
    // 0750 differs from the 0700 of a new folder, so a second create() that reset the mode would
    // show.
    AppPaths::create();
    EXPECT_EQ(mode(AppPaths::modelsFolder()), 0750);
}
