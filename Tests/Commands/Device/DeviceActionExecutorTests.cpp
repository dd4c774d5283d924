/*
 * Runs single device actions through DeviceActionExecutor and compares the sentence that the user
 * would get. Each call to outcome() builds a new executor over the same fakes, so a fake's state
 * carries over from one step of a test to the next. The fakes can refuse, ignore or stall a
 * request, which shows that success is reported from the result and not from the request alone.
 * Time comes from a test clock that outcome() moves forward.
 */
#include "Commands/Device/DeviceActionExecutor.h"
#include "Commands/Device/ScreenGrab.h"
#include "Commands/Files/FileDesktop.h"
#include "Commands/Files/FileDumpStore.h"
#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"
#include "Platform/BluetoothPower.h"
#include "Platform/MediaPlayers.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle {
namespace {

using A = DeviceAction;

class Players final : public MediaPlayers
{
public:
    Task<bool> send(DeviceMediaAction action) override
    {
        sent.push_back(action);
        co_return present;
    }
    std::vector<DeviceMediaAction> sent;
    bool present = true;
};

class Adapter final : public BluetoothPower
{
public:
    Task<std::optional<Failure>> setPowered(bool on) override
    {
        // An hour is far more than the 10 seconds of test time that outcome() allows, so this
        // sleep does not end and the executor has to give up by itself.
        if (hangs)
            co_await sleepFor(1h);
        if (failure)
            co_return failure;
        // With follows off, the request is accepted but the state stays as it was, which only
        // reading powered() afterwards can reveal.
        if (follows)
            state = on;
        co_return std::nullopt;
    }
    Task<std::optional<bool>> powered() override { co_return state; }
    std::optional<Failure> failure;
    std::optional<bool> state = false;
    bool follows = true;
    bool hangs = false;
};

class Screen final : public ScreenGrab
{
public:
    Outcome copyPrimaryScreenToClipboard() override { return outcome; }
    Outcome outcome = Outcome::copied;
};

class TextBoard final : public FileDesktop
{
public:
    bool open(const QUrl&) override { return true; }
    QList<QUrl> fileURLs() const override { return {}; }
    bool setFileURL(const QUrl&) override { return true; }
    bool setText(const QString& copied) override
    {
        text = copied;
        return true;
    }
    QString text;
};

class DeviceActionExecutorTest : public ::testing::Test
{
protected:
    DeviceActionExecutor executor()
    {
        return DeviceActionExecutor(
            {opener, sound, board, players, adapter, screen, [this] {
                 // The list is passed as an argument, which the coroutine copies into its frame. A
                 // capture would live in the temporary lambda and be gone once the task resumed.
                 return [](std::vector<DeviceApplication> apps) -> Task<std::vector<DeviceApplication>> {
                     co_return apps;
                 }(applications);
             }});
    }

    QString outcome(DeviceAction action, DeviceCommandContext context = {}, bool withDump = true)
    {
        // The execution is a member task: its executor must outlive it.
        const DeviceActionExecutor actions = executor();
        // Without a dump, both the store and the callback that shows it are null, as when the
        // feature is unavailable.
        auto spawned = spawn(actions.execute(std::move(action), std::move(context), withDump ? &dump : nullptr,
            withDump ? std::function<void()>([this] { ++shown; }) : nullptr));
        // Ten turns of one second let the executor's own waits and time limits run out without
        // real waiting.
        for (int turn = 0; turn < 10 && !spawned.isDone(); ++turn) {
            testing::runPending();
            clock.advance(1s);
        }
        // The last advance may have woken something, so the loop runs once more before the result
        // is read.
        testing::runPending();
        try {
            return spawned.result();
        } catch (const Failure& failure) {
            return u"! "_s + failure.sentence();
        }
    }

    testing::TestClock clock;
    testing::FakeOpener opener;
    testing::FakeSoundOutput sound;
    TextBoard board;
    Players players;
    Adapter adapter;
    Screen screen;
    TemporaryFolder folder{u"device"_s};
    SettingsFile settings{folder.filePath(u"settings.json"_s)};
    FileDumpStore dump{settings, board, false};
    // Two entries share the name Notes under different ids, which makes that name ambiguous on
    // purpose.
    std::vector<DeviceApplication> applications{
        DeviceApplication::fromEntry(
            u"firefox-esr.desktop"_s, u"/usr/share/applications/firefox-esr.desktop"_s, {u"Firefox ESR"_s}),
        DeviceApplication::fromEntry(
            u"org.gnome.Settings.desktop"_s, u"/usr/share/applications/a.desktop"_s, {u"Settings"_s}),
        DeviceApplication::fromEntry(u"notes.desktop"_s, u"/usr/share/applications/notes.desktop"_s, {u"Notes"_s}),
        DeviceApplication::fromEntry(u"org.example.Notes.desktop"_s, u"/opt/notes.desktop"_s, {u"Notes"_s}),
    };
    int shown = 0;
};

TEST_F(DeviceActionExecutorTest, opensAppsFoldersSitesAndSettings)
{
    EXPECT_EQ(outcome({A::Application{u"firefox esr"_s}}), u"Opened Firefox ESR."_s);
    // The spoken name matches no entry, yet it is treated as another name for Settings.
    EXPECT_EQ(outcome({A::Application{u"System Preferences"_s}}), u"Opened Settings."_s);
    // A name shared by two apps is refused instead of opening the first one found.
    EXPECT_EQ(outcome({A::Application{u"notes"_s}}),
        u"! More than one installed app matches “notes”. Use a more specific app name."_s);
    EXPECT_EQ(outcome({A::Application{u"Safari"_s}}),
        u"! I couldn’t find an installed app named “Safari”. Try its full name."_s);
    EXPECT_EQ(outcome({A::Website{QUrl(u"https://example.com/a"_s)}}), u"Opened example.com."_s);
    // A mailto address has no host to show, so the sentence falls back to a general word.
    EXPECT_EQ(outcome({A::Website{QUrl(u"mailto:x"_s)}}), u"Opened website."_s);
    EXPECT_EQ(outcome({A::Settings{SettingsPage::wifi}}), u"Opened wifi settings."_s);
    EXPECT_EQ(outcome({A::Folder{UserFolderKind::applications}}), u"! That folder couldn’t be opened."_s);
    // Five entries for eight requests: the ambiguous name, the unknown app and the applications
    // folder failed before anything reached the opener.
    EXPECT_EQ(opener.opened,
        (QStringList{u"app:firefox-esr.desktop"_s, u"app:org.gnome.Settings.desktop"_s, u"https://example.com/a"_s,
            u"mailto:x"_s, u"settings:Wi-Fi"_s}));
    // From here the opener refuses, and each kind of target answers with its own sentence.
    opener.accepts = false;
    EXPECT_EQ(outcome({A::Settings{SettingsPage::sound}}), u"! Couldn’t open the system settings."_s);
    EXPECT_EQ(outcome({A::Website{QUrl(u"https://example.com"_s)}}), u"! That website couldn’t be opened."_s);
}

TEST_F(DeviceActionExecutorTest, changesTheOutputAndReadsItBack)
{
    sound.muted = true;
    // 40 percent becomes a level of 0.4, and a volume above zero also lifts the mute, since
    // otherwise nothing would be heard.
    EXPECT_EQ(outcome({A::Volume{40}}), u"Volume set to 40%."_s);
    EXPECT_FLOAT_EQ(*sound.level, 0.4f);
    EXPECT_EQ(sound.muted, false);
    sound.muted = true;
    // Zero is a valid volume, but unlike 40 it does not lift the mute. 101 is the first value
    // above the range and is refused.
    EXPECT_EQ(outcome({A::Volume{0}}), u"Volume set to 0%."_s);
    EXPECT_EQ(sound.muted, true);
    EXPECT_EQ(outcome({A::Volume{101}}), u"! Choose a volume between 0 and 100 percent."_s);
    EXPECT_EQ(outcome({A::Mute{false}}), u"Sound unmuted."_s);
    // The device now ignores changes. Both requests differ from the present state, level 0 and not
    // muted, so reading back shows that nothing happened.
    sound.takesChanges = false;
    EXPECT_EQ(outcome({A::Volume{70}}), u"! Couldn’t change the output volume."_s);
    EXPECT_EQ(outcome({A::Mute{true}}), u"! Couldn’t change mute on this audio output."_s);
    // No level and no mute state means there is no output device, which is reported differently
    // from a device that ignores the change.
    sound.level.reset();
    sound.muted.reset();
    EXPECT_EQ(outcome({A::Volume{10}}), u"! No audio output device is available."_s);
    EXPECT_EQ(outcome({A::Mute{true}}), u"! No audio output device is available."_s);
}

TEST_F(DeviceActionExecutorTest, reachesPlayersAndBluetoothOrSaysWhyNot)
{
    EXPECT_EQ(outcome({A::Media{DeviceMediaAction::next}}), u"Skipped to the next track."_s);
    players.present = false;
    EXPECT_EQ(outcome({A::Media{DeviceMediaAction::playPause}}), u"! No media player accepted the media control."_s);
    EXPECT_EQ(outcome({A::Bluetooth{true}}), u"Bluetooth on."_s);
    // The adapter was just switched on and now stays on, so asking for off ends in the message
    // that it hasn't changed yet.
    adapter.follows = false;
    EXPECT_EQ(outcome({A::Bluetooth{false}}), u"! Bluetooth hasn’t changed yet. Check Bluetooth settings."_s);
    adapter.failure = BluetoothPower::Failure::noAdapter;
    EXPECT_EQ(outcome({A::Bluetooth{false}}),
        u"! This computer has no Bluetooth adapter that Zindle can reach. You can still say ‘Open Bluetooth settings’."_s);
    // The stall comes before the failure check in the fake, so the failure set above is not
    // returned and the time limit decides.
    adapter.hangs = true;
    EXPECT_EQ(outcome({A::Bluetooth{false}}),
        u"! Bluetooth didn’t respond. Open Bluetooth settings and check the adapter."_s);
}

TEST_F(DeviceActionExecutorTest, copiesFilesAndScreens)
{
    // A lone space counts as selected text and is copied as it is, without trimming.
    EXPECT_EQ(outcome({A::CopySelection{}}, {u" "_s, {}}), u"Copied selected text."_s);
    EXPECT_EQ(board.text, u" "_s);
    EXPECT_EQ(outcome({A::CopySelection{}}, {u""_s, {}}),
        u"! No selected text was available. Highlight text before holding the command shortcut."_s);
    QFile file(folder.filePath(u"a.txt"_s));
    // Opening for writing creates the file, so the dump is given a path that exists on disk.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The files come with the command's context. The board in this fixture lists none, so the next
    // call, with an empty context, has nothing to add.
    EXPECT_EQ(outcome({A::AddFiles{}}, {std::nullopt, {QUrl::fromLocalFile(file.fileName())}}),
        u"Added 1 file to file dump."_s);
    EXPECT_EQ(outcome({A::AddFiles{}}), u"! Copy files in your file manager first, then say ‘Add to file dump’."_s);
    EXPECT_EQ(outcome({A::AddFiles{}}, {}, false), u"! File dump is unavailable."_s);
    EXPECT_EQ(outcome({A::ShowFiles{}}, {}, false), u"! File dump is unavailable."_s);
    EXPECT_EQ(outcome({A::ShowFiles{}}), u"Opened file dump."_s);
    // Exactly one: the earlier request without a dump was refused and called nothing.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(outcome({A::Screenshot{}}), u"Screenshot copied to clipboard."_s);
    screen.outcome = ScreenGrab::Outcome::noImage;
    EXPECT_EQ(outcome({A::Screenshot{}}), u"! This computer could not capture the screen."_s);
}

} // namespace
} // namespace zindle
