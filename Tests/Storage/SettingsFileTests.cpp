#include "Storage/AppPaths.h"
#include "Storage/SettingsFile.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zindle;

namespace {

class SettingsFileTest : public ::testing::Test
{
protected:
    QString path() const { return folder.filePath(QStringLiteral("config/Zindle/settings.json")); }
    QByteArray stored() const { return readWholeFile(path()); }

    TemporaryFolder folder{QStringLiteral("settings-")};
};

int fileMode(const QString& path)
{
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 0777);
}

QLatin1StringView operator""_key(const char* text, size_t size)
{
    return QLatin1StringView(text, qsizetype(size));
}

} // namespace

TEST_F(SettingsFileTest, ANeverStoredKeyDiffersFromAStoredDefault)
{
    {
        SettingsFile settings(path());
        EXPECT_FALSE(settings.contains("soundEnabled"_key));
        EXPECT_FALSE(settings.boolean("soundEnabled"_key));
        EXPECT_FALSE(QFileInfo::exists(path()));
        settings.setBoolean("soundEnabled"_key, true);
        settings.setString("mode"_key, QStringLiteral("api"));
        settings.setNumber("soundVolume"_key, 0.25);
        settings.setStrings("recentDictationLatencies"_key, {QStringLiteral("a"), QStringLiteral("b")});
    }
    EXPECT_EQ(fileMode(path()), 0600);
    EXPECT_EQ(fileMode(QFileInfo(path()).path()), 0700);

    const SettingsFile reread(path());
    EXPECT_TRUE(reread.contains("soundEnabled"_key));
    EXPECT_EQ(reread.boolean("soundEnabled"_key), true);
    EXPECT_EQ(reread.string("mode"_key), QStringLiteral("api"));
    EXPECT_EQ(reread.number("soundVolume"_key), 0.25);
    EXPECT_EQ(reread.strings("recentDictationLatencies"_key), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(parseJsonObject(stored()).value(QLatin1StringView("mode")).toString(), QStringLiteral("api"));
}

TEST_F(SettingsFileTest, AValueOfAnotherTypeReadsAsNothing)
{
    AppPaths::createMissingFolders(QFileInfo(path()).path());
    writeFileAtomically(path(), R"({"soundVolume":"0.5","cleanup":1,"history":"true","mode":true,
        "recentDictationLatencies":["a",2],"personalization.v1":"not base64!"})");
    const SettingsFile settings(path());
    EXPECT_FALSE(settings.number("soundVolume"_key));
    EXPECT_FALSE(settings.boolean("cleanup"_key));
    EXPECT_FALSE(settings.boolean("history"_key));
    EXPECT_FALSE(settings.string("mode"_key));
    EXPECT_FALSE(settings.strings("recentDictationLatencies"_key));
    EXPECT_FALSE(settings.data("personalization.v1"_key));
    EXPECT_TRUE(settings.contains("mode"_key));
}

TEST_F(SettingsFileTest, TheLenientBooleanReadsNumbersAndAFewWords)
{
    AppPaths::createMissingFolders(QFileInfo(path()).path());
    writeFileAtomically(path(), R"({"t1":true,"t2":2,"t3":-0.5,"t4":"YES","t5":"yes","t6":"TRUE","t7":"1",
        "f1":false,"f2":0,"f3":"no","f4":"2","f5":"","f6":" true","f7":[true],"f8":{},"f9":null})");
    const SettingsFile settings(path());
    for (const char* key : {"t1", "t2", "t3", "t4", "t5", "t6", "t7"})
        EXPECT_EQ(settings.convertedBoolean(QLatin1StringView(key)), true) << key;
    for (const char* key : {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"})
        EXPECT_EQ(settings.convertedBoolean(QLatin1StringView(key)), false) << key;
    EXPECT_FALSE(settings.convertedBoolean("absent"_key));
}

TEST_F(SettingsFileTest, DataIsStoredAsBase64Text)
{
    const QByteArray bytes("{\"a\":1}\0\xff", 9);
    SettingsFile(path()).setData("personalization.v1"_key, bytes);
    EXPECT_EQ(parseJsonObject(stored()).value(QLatin1StringView("personalization.v1")).toString(),
        QString::fromLatin1(bytes.toBase64()));
    EXPECT_EQ(SettingsFile(path()).data("personalization.v1"_key), bytes);
}

TEST_F(SettingsFileTest, AnUnreadableFileIsSetAsideAndNeverOverwritten)
{
    AppPaths::createMissingFolders(QFileInfo(path()).path());
    const QByteArray damaged = R"({"mode":"api",)";
    writeFileAtomically(path(), damaged);

    SettingsFile settings(path());
    EXPECT_FALSE(settings.contains("mode"_key));
    ASSERT_FALSE(settings.setAsidePath().isEmpty());
    EXPECT_EQ(readWholeFile(settings.setAsidePath()), damaged);

    settings.setString("mode"_key, QStringLiteral("local"));
    EXPECT_EQ(readWholeFile(settings.setAsidePath()), damaged);
    EXPECT_EQ(SettingsFile(path()).string("mode"_key), QStringLiteral("local"));

    writeFileAtomically(path(), "[1,2]");
    const SettingsFile again(path());
    EXPECT_NE(again.setAsidePath(), settings.setAsidePath());
    EXPECT_EQ(readWholeFile(again.setAsidePath()), "[1,2]");
}
