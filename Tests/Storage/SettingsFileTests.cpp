/*
 * Checks that settings survive a trip through a JSON file and that trouble with the disk never
 * costs the user a value. Changes take effect in memory at once and are written later on another
 * thread, so a test calls finishWrites or lets the SettingsFile go before it looks at the file.
 * Some tests write the JSON by hand to see how odd content is read. Others pass SettingsFile a
 * write function of their own, which can hold a write back or make it fail.
 */
#include "Storage/AppPaths.h"
#include "Storage/SettingsFile.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/RunLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include <sys/stat.h>

using namespace zindle;
using zindle::testing::runUntil;
using zindle::testing::settle;

namespace {

// Each test gets a fresh fixture object, and with it an empty temporary folder.
class SettingsFileTest : public ::testing::Test
{
protected:
    // Neither config nor Zindle exists at first, so SettingsFile has to make both before its first
    // write.
    QString path() const { return folder.filePath(QStringLiteral("config/Zindle/settings.json")); }
    QByteArray stored() const { return readWholeFile(path()); }

    TemporaryFolder folder{QStringLiteral("settings-")};
};

// Keeps only the permission bits: a regular file with mode 0100600 gives 0600. If stat fails, info
// is still all zero and the result 0 matches no expected mode.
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

// The warnings logged on any thread while it lives.
class LoggedWarnings
{
public:
    LoggedWarnings() : previous_(qInstallMessageHandler(&record)) {}
    ~LoggedWarnings() { qInstallMessageHandler(previous_); }
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;

    // Empties the list as it reads it, so a warning is handed out once and a caller that polls has
    // to add up what it gets.
    static QStringList taken()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(logged_, {});
    }

private:
    // Runs on whichever thread logs, hence the lock. Messages of other types are swallowed, not
    // passed to the previous handler.
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        const std::lock_guard lock(mutex_);
        if (type == QtWarningMsg)
            logged_.append(message);
    }

    // Static because the handler is a plain function without an object. Two instances alive at
    // once would therefore share one list.
    static inline std::mutex mutex_;
    static inline QStringList logged_;
    QtMessageHandler previous_;
};

} // namespace

TEST_F(SettingsFileTest, ANeverStoredKeyDiffersFromAStoredDefault)
{
    {
        // The inner scope matters: the destructor has to finish the writes before the file is
        // examined below.
        SettingsFile settings(path());
        EXPECT_FALSE(settings.contains("soundEnabled"_key));
        // The getters return an optional, so this asks whether there is no value. A stored false
        // would fail the check.
        EXPECT_FALSE(settings.boolean("soundEnabled"_key));
        // Asking for values must not create the file.
        EXPECT_FALSE(QFileInfo::exists(path()));
        settings.setBoolean("soundEnabled"_key, true);
        settings.setString("mode"_key, QStringLiteral("api"));
        settings.setNumber("soundVolume"_key, 0.25);
        settings.setStrings("recentDictationLatencies"_key, {QStringLiteral("a"), QStringLiteral("b")});
    }
    // Only the owner may read the settings or enter their folder.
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
    // The file is written here without SettingsFile, so its folder has to be made first.
    AppPaths::createMissingFolders(QFileInfo(path()).path());
    writeFileAtomically(path(), R"({"soundVolume":"0.5","cleanup":1,"history":"true","mode":true,
        "recentDictationLatencies":["a",2],"personalization.v1":"not base64!"})");
    const SettingsFile settings(path());
    EXPECT_FALSE(settings.number("soundVolume"_key));
    EXPECT_FALSE(settings.boolean("cleanup"_key));
    EXPECT_FALSE(settings.boolean("history"_key));
    EXPECT_FALSE(settings.string("mode"_key));
    // One element of the wrong type voids the whole list: ["a",2] gives nothing, not ["a"].
    EXPECT_FALSE(settings.strings("recentDictationLatencies"_key));
    // The type is right here, but the text holds characters that base64 does not have.
    EXPECT_FALSE(settings.data("personalization.v1"_key));
    // A value that cannot be read as the wanted type still counts as stored.
    EXPECT_TRUE(settings.contains("mode"_key));
}

TEST_F(SettingsFileTest, TheLenientBooleanReadsNumbersAndAFewWords)
{
    AppPaths::createMissingFolders(QFileInfo(path()).path());
    // A number is true unless it is zero, so -0.5 is true. Text is true only for a few words in
    // either case and for "1": the text "2" is false although the number 2 is true, and " true"
    // fails because spaces are not trimmed.
    writeFileAtomically(path(), R"({"t1":true,"t2":2,"t3":-0.5,"t4":"YES","t5":"yes","t6":"TRUE","t7":"1",
        "f1":false,"f2":0,"f3":"no","f4":"2","f5":"","f6":" true","f7":[true],"f8":{},"f9":null})");
    const SettingsFile settings(path());
    for (const char* key : {"t1", "t2", "t3", "t4", "t5", "t6", "t7"})
        EXPECT_EQ(settings.convertedBoolean(QLatin1StringView(key)), true) << key;
    for (const char* key : {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"})
        EXPECT_EQ(settings.convertedBoolean(QLatin1StringView(key)), false) << key;
    // A stored null reads as false, but a missing key gives no value at all.
    EXPECT_FALSE(settings.convertedBoolean("absent"_key));
}

TEST_F(SettingsFileTest, DataIsStoredAsBase64Text)
{
    // The length is given because the bytes contain a zero, where a plain C string would end: 7
    // characters of JSON, the zero and 0xff make 9.
    const QByteArray bytes("{\"a\":1}\0\xff", 9);
    // The temporary object is destroyed at the end of the statement, so the data is on disk before
    // the next line reads it.
    SettingsFile(path()).setData("personalization.v1"_key, bytes);
    EXPECT_EQ(parseJsonObject(stored()).value(QLatin1StringView("personalization.v1")).toString(),
        QString::fromLatin1(bytes.toBase64()));
    EXPECT_EQ(SettingsFile(path()).data("personalization.v1"_key), bytes);
}

TEST_F(SettingsFileTest, AnUnreadableFileIsSetAsideAndNeverOverwritten)
{
    AppPaths::createMissingFolders(QFileInfo(path()).path());
    // Cut off after the comma, so it does not parse, though a key can still be made out in it.
    const QByteArray damaged = R"({"mode":"api",)";
    writeFileAtomically(path(), damaged);

    SettingsFile settings(path());
    EXPECT_FALSE(settings.contains("mode"_key));
    ASSERT_FALSE(settings.setAsidePath().isEmpty());
    EXPECT_EQ(readWholeFile(settings.setAsidePath()), damaged);

    settings.setString("mode"_key, QStringLiteral("local"));
    settings.finishWrites();
    EXPECT_EQ(readWholeFile(settings.setAsidePath()), damaged);
    EXPECT_EQ(SettingsFile(path()).string("mode"_key), QStringLiteral("local"));

    // Valid JSON, but not an object, so it is set aside like damaged text. It needs a name of its
    // own, or it would replace the first file set aside.
    writeFileAtomically(path(), "[1,2]");
    const SettingsFile again(path());
    EXPECT_NE(again.setAsidePath(), settings.setAsidePath());
    EXPECT_EQ(readWholeFile(again.setAsidePath()), "[1,2]");
}

TEST_F(SettingsFileTest, ChangesAreWrittenBehindTheCallerNewestLastAndAFailedWriteIsLogged)
{
    // Shared by the test and the writing thread, hence the atomics. Once the gate is set it stays
    // open, so later writes pass without waiting. The gate must be declared before the future,
    // which is made from it.
    struct Disk
    {
        std::promise<void> gate;
        std::shared_future<void> opened = gate.get_future().share();
        std::atomic<int> begun = 0;
        std::atomic<bool> full = false;
    };
    const auto disk = std::make_shared<Disk>();
    SettingsFile settings(path(), [disk](const QString& file, QByteArrayView data, FileMode mode) {
        ++disk->begun;
        // Only a guard against a hung test: a change that waited for the disk would be held here.
        disk->opened.wait_for(std::chrono::seconds(20));
        if (disk->full)
            throw FileFailure(QStringLiteral("Cannot write %1: No space left on device").arg(file));
        writeFileAtomically(file, data, mode);
    });
    settings.setString("mode"_key, QStringLiteral("api"));
    // The first write must have begun before the next changes are made. Otherwise they could join
    // it, and the count below would be 1.
    ASSERT_TRUE(runUntil([&] { return disk->begun == 1; }));
    settings.setNumber("soundVolume"_key, 0.25);
    settings.setString("mode"_key, QStringLiteral("local"));
    EXPECT_FALSE(QFileInfo::exists(path())) << "the changes returned while the disk held the first";
    EXPECT_EQ(settings.string("mode"_key), QStringLiteral("local"));

    disk->gate.set_value();
    settings.finishWrites();
    // The first write carries "api". While it is held, the volume and "local" pile up and go out
    // together in the second.
    EXPECT_EQ(disk->begun, 2) << "the two changes behind the held write were written once";
    const SettingsFile reread(path());
    EXPECT_EQ(reread.string("mode"_key), QStringLiteral("local"));
    EXPECT_EQ(reread.number("soundVolume"_key), 0.25);

    // Must be in place before the disk is made to fail, so that the warning cannot slip past.
    const LoggedWarnings warnings;
    disk->full = true;
    settings.setBoolean("soundEnabled"_key, false);
    QStringList logged;
    ASSERT_TRUE(runUntil([&] {
        logged += LoggedWarnings::taken();
        return !logged.isEmpty();
    }));
    ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("The settings could not be saved:"))) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("No space left on device"))) << logged[0].toStdString();
    EXPECT_EQ(settings.boolean("soundEnabled"_key), false) << "the value stays in memory";
    // Read from disk by a new object: the failing write threw before it touched the file.
    EXPECT_FALSE(SettingsFile(path()).contains("soundEnabled"_key));
}

// The listener hears of a failed change once however many fail after it, and again once a write has succeeded
// between; the value holds in memory all along.
TEST_F(SettingsFileTest, AFailedSaveIsToldOnceUntilAWriteSucceedsAgain)
{
    const auto full = std::make_shared<std::atomic<bool>>(true);
    SettingsFile settings(path(), [full](const QString& file, QByteArrayView data, FileMode mode) {
        if (*full)
            throw FileFailure(QStringLiteral("Cannot create %1: Read-only file system").arg(file));
        writeFileAtomically(file, data, mode);
    });
    int told = 0;
    settings.onSaveFailed([&] { ++told; });

    settings.setString("shortcut"_key, QStringLiteral("fn"));
    // The first notice must be in before the further failures, which are then shown to add none.
    ASSERT_TRUE(runUntil([&] { return told == 1; }));
    settings.setString("shortcut"_key, QStringLiteral("optionSpace"));
    settings.setBoolean("cleanup"_key, false);
    // Waits until the failing writes are over, so that a second notice would have had its cause
    // before the count is checked.
    settings.finishWrites();
    settle();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(settings.string("shortcut"_key), QStringLiteral("optionSpace"));

    *full = false;
    settings.setBoolean("cleanup"_key, true);
    // The good write has to finish while the disk still accepts it, since only a success makes the
    // next failure worth telling.
    settings.finishWrites();
    settle();
    EXPECT_EQ(SettingsFile(path()).boolean("cleanup"_key), true);
    *full = true;
    settings.setBoolean("cleanup"_key, false);
    EXPECT_TRUE(runUntil([&] { return told == 2; }));
}
