// What a finished session leaves behind: the analytics events, the latency line and entries of a delivered
// dictation, and for a command session the command's outcome, its sentence and its latency sample.

#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NotesLibrary.h"
#include "DictationFixture.h"
#include "HeldDisk.h"

#include "AppStore/CommandRouting.h"
#include "AppStore/CommandServices.h"
#include "Cleanup/Cloud/CloudBackend.h"
#include "Commands/Cloud/VoiceCommands.h"
#include "Commands/Device/ScreenGrab.h"
#include "Commands/Files/FileDesktop.h"
#include "Commands/Files/FileDumpStore.h"
#include "Platform/BluetoothPower.h"
#include "Platform/MediaPlayers.h"
#include "Support/Text/Pattern.h"

using namespace Qt::StringLiterals;

namespace zindle::testing {
namespace {

class NoFiles final : public FileDesktop
{
public:
    bool open(const QUrl&) override { return false; }
    QList<QUrl> fileURLs() const override { return {}; }
    bool setFileURL(const QUrl&) override { return false; }
    bool setText(const QString&) override { return false; }
};
class NoPlayers final : public MediaPlayers
{
public:
    Task<bool> send(DeviceMediaAction) override { co_return false; }
};
class NoAdapter final : public BluetoothPower
{
public:
    Task<std::optional<Failure>> setPowered(bool) override { co_return Failure::noService; }
    // Empty means that the state is unknown, which differs from false, a known adapter that is
    // off.
    Task<std::optional<bool>> powered() override { co_return std::nullopt; }
};
class NoScreen final : public ScreenGrab
{
public:
    Outcome copyPrimaryScreenToClipboard() override { return Outcome::noImage; }
};

// A backend whose command function answers only when the test lets it.
class WaitingBackend final : public CloudBackend
{
public:
    Task<QByteArray> authorizedPost(QString path, QJsonObject) override
    {
        // Noted before the wait, so a test can see that the request has arrived while its answer
        // is still outstanding.
        paths.append(path);
        co_await answer.receive();
        co_return QByteArray("{}");
    }
    QStringList paths;
    // No test here sends on it, so the request ends through the session's cancel.
    Channel<bool> answer;
};

class SessionRecordsTests : public DictationTests
{
protected:
    // Set before a test body makes its store. The test without services clears the pointer again
    // before it calls `makeStore`.
    SessionRecordsTests() { commandServices = &services; }

    // A session of the command shortcut, as the finishing task sees it.
    void command(AppStore& store, const QString& words)
    {
        local.transcript = words;
        // The session begins as an ordinary dictation, and the hook turns it into a command. The
        // cancel test does the same by hand, between the start of recording and `finish`.
        dictate(store, [&] { store.sessionState().sessionIsDeviceAction = true; });
    }

    NoFiles files;
    NoPlayers players;
    NoAdapter adapter;
    NoScreen screen;
    CommandServices services{
        {*fake.opener, *fake.sound, files, players, adapter, screen,
            []() -> Task<std::vector<DeviceApplication>> { co_return std::vector<DeviceApplication>(); }},
        [] { return std::unique_ptr<AppCommandAXDriver>(); }};
};

// The same timings have to appear in the latency line, in the list of recent entries, which is
// also stored in the settings, and in the events sent to the account.
TEST_F(SessionRecordsTests, ADeliveredDictationTellsItsTimingsThreeWays)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    dictate(store);
    ASSERT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();

    const QStringList lines = store.sessionState().lastLatency->split(u'\n');
    // A delivered text gives a single line; a second one appears when no field was found.
    ASSERT_EQ(lines.size(), 1) << store.sessionState().lastLatency->toStdString();
    // The anchors cover the whole line and only the numbers are free, as they differ from run to
    // run.
    EXPECT_TRUE(
        Pattern(u"^Release to completion: \\d+ ms · Speech \\d+ ms · Cleanup \\d+ ms · Save / delivery \\d+ ms$"_s)
            .isFoundIn(lines[0]))
        << lines[0].toStdString();
    ASSERT_EQ(store.sessionState().recentLatencies->size(), 1);
    const QString entry = store.sessionState().recentLatencies->first();
    // What stands before this part of the entry is left unchecked.
    EXPECT_TRUE(entry.contains(u" · Local · 1 s recording\nRelease to completion: "_s)) << entry.toStdString();
    EXPECT_TRUE(entry.endsWith(u" ms · Early draft not reused"_s)) << entry.toStdString();
    EXPECT_EQ(
        stored().strings(QLatin1StringView("recentDictationLatencies")), store.sessionState().recentLatencies.get());

    ASSERT_EQ(account.events.size(), 2u);
    EXPECT_EQ(account.events[0].first, u"dictation_started");
    EXPECT_EQ(account.events[0].second.route, u"local"_s);
    // A dictation that has just started has no duration to tell.
    EXPECT_FALSE(account.events[0].second.durationMS);
    const auto& [completed, details] = account.events[1];
    EXPECT_EQ(completed, u"dictation_completed");
    EXPECT_EQ(details.route, u"local"_s);
    EXPECT_EQ(details.delivered, true);
    // Stops the test before the lines below dereference an empty value.
    ASSERT_TRUE(details.durationMS && details.speechMS && details.cleanupMS);
    // The total runs from release to completion and also covers saving and delivery. With 300 ms
    // of speech and 50 ms of cleanup, it has to be at least 350 ms.
    EXPECT_GE(*details.durationMS, *details.speechMS + *details.cleanupMS);
}

TEST_F(SessionRecordsTests, TextThatFoundNoFieldSaysWhyAndTheListKeepsTheTenNewest)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    // Both the system's focus and the list of apps are emptied, so neither can lead to a field.
    accessibility->systemFocus = nullptr;
    accessibility->apps.clear();
    // Eleven is one more than the list keeps, so the oldest entry has to go. From the second on,
    // each dictation also starts from the state an undelivered one left behind.
    for (int dictation = 0; dictation < 11; ++dictation)
        dictate(store);
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::recovery);
    const QStringList lines = store.sessionState().lastLatency->split(u'\n');
    ASSERT_EQ(lines.size(), 2) << store.sessionState().lastLatency->toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"Focus: "_s)) << lines[1].toStdString();
    EXPECT_EQ(store.sessionState().recentLatencies->size(), 10);
    // The stored list is held to the same ten, not just the one in memory.
    EXPECT_EQ(stored().strings(QLatin1StringView("recentDictationLatencies"))->size(), 10);
}

TEST_F(SessionRecordsTests, TheLatencyEntriesAreWrittenWithoutWaitingForTheDiskAndQuittingLandsTheNewest)
{
    const HeldDisk disk;
    // The writer has to be in place before the store is made.
    writeSettings = disk.writer();
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    dictate(store);
    // Waits until the first write has begun and is held; otherwise the second entry could join it
    // and the counts below would mean nothing.
    ASSERT_TRUE(runUntil([&] { return disk.begun() == 1; }));
    dictate(store);
    ASSERT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    ASSERT_EQ(store.sessionState().recentLatencies->size(), 2);
    EXPECT_EQ(disk.written(), 0) << "both dictations ended while the disk held the first one's entry";
    EXPECT_EQ(disk.begun(), 1) << "the second entry waits behind the held write";

    // The disk is let go while the quit runs, since a quit that waits for its writes would not
    // return as long as the disk held them.
    disk.letGoDuring([&] { store.prepareToQuit(); });
    // Read as the next start would, with nothing but the quit between.
    EXPECT_EQ(SettingsFile(settingsPath()).strings(QLatin1StringView("recentDictationLatencies")),
        store.sessionState().recentLatencies.get());
    // Two writes in all: the held one, and one more for the entry that waited behind it.
    EXPECT_EQ(disk.written(), 2);
}

// Follows one command from speech to the opened address, then checks that its record lies with the
// commands and not with the dictations.
TEST_F(SessionRecordsTests, ACommandSessionCarriesOutTheCommandAndTimesIt)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    command(store, u"open example.com"_s);
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    EXPECT_EQ(store.sessionState().message.get(), u"Opened example.com.");
    EXPECT_EQ(store.commands().lastDeviceActionResult.get(), u"Opened example.com.");
    EXPECT_EQ(store.commands().lastDeviceCommand.get(), u"open example.com");
    EXPECT_EQ(store.sessionState().overlayNotice.get(), u"Done"_s);
    // The spoken words name a bare domain; the address opened has https in front.
    EXPECT_TRUE(fake.opener->opened.contains(u"https://example.com"_s)) << fake.opener->opened.join(u' ').toStdString();
    EXPECT_FALSE(store.sessionState().lastTranscript.get());
    EXPECT_TRUE(store.library().history->empty());
    // A command's times go to the commands' latency samples, so the dictation line stays empty.
    EXPECT_TRUE(store.sessionState().lastLatency->isEmpty());

    ASSERT_EQ(store.commands().latencies().samples().size(), 1u);
    const CommandLatencySample& sample = store.commands().latencies().samples().front();
    EXPECT_EQ(sample.outcome, CommandLatencyOutcome::success);
    EXPECT_EQ(sample.route, CommandLatencyRoute::local);
    EXPECT_TRUE(sample.speechMs && sample.interpretMs && sample.executeMs && sample.endToEndMs);
    // The command was understood locally, so there are no tokens to count.
    EXPECT_FALSE(sample.inputTokens);
    EXPECT_EQ(store.commands().lastCommandLatency.get(), sample.statusLine());
    // Comparing with the encoder's own output ties the stored data to the samples without spelling
    // out the format here.
    EXPECT_EQ(
        stored().data(CommandLatencyStore::key), CommandLatencyStore::encode(store.commands().latencies().samples()));
    // The counterpart of the last test, where the services are absent and this is null.
    EXPECT_NE(store.commands().fileDump(), nullptr);
}

TEST_F(SessionRecordsTests, AFailedOrCancelledCommandRecordsHowItEnded)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    command(store, u"open the frobnicator"_s);
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::failed);
    EXPECT_FALSE(store.sessionState().message->isEmpty());
    // The same sentence must reach the session's message and the command's result.
    EXPECT_EQ(store.commands().lastDeviceActionResult.get(), store.sessionState().message.get());
    ASSERT_EQ(store.commands().latencies().samples().size(), 1u);
    const CommandLatencySample failed = store.commands().latencies().samples().front();
    EXPECT_EQ(failed.outcome, CommandLatencyOutcome::error);
    EXPECT_TRUE(failed.interpretMs);
    // The command failed while it was being interpreted, so that step has a time and the execution
    // has none.
    EXPECT_FALSE(failed.executeMs);

    // Natural commands ask the cloud assistant, which is still answering when the session is cancelled.
    auto backend = std::make_shared<WaitingBackend>();
    account.backend = backend;
    account.qarv = true;
    local.transcript = u"make the loudness a bit more comfortable"_s;
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    // Set before `finish`, because the finishing task reads it to choose between a dictation and a
    // command.
    store.sessionState().sessionIsDeviceAction = true;
    speakForASecond();
    store.session().finish();
    // Cancelling before the request has left would test an earlier stage, so the wait ends when
    // the backend has noted a path.
    ASSERT_TRUE(settle([&] { return !backend->paths.isEmpty(); }));
    EXPECT_EQ(backend->paths.front(), u"functions/v1/zindle-api/commands/resolve");
    store.session().cancel();
    // The sample is not there as soon as `cancel` returns; the cancelled work has to unwind first.
    ASSERT_TRUE(settle([&] { return store.commands().latencies().samples().size() == 2; }));
    // The newest sample stands in front: of the two, this is the cancelled one and the earlier
    // failure comes after it.
    const CommandLatencySample cancelled = store.commands().latencies().samples().front();
    EXPECT_EQ(cancelled.outcome, CommandLatencyOutcome::cancelled);
    // The route is recorded although the answer never came.
    EXPECT_EQ(cancelled.route, CommandLatencyRoute::qarv);
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
}

TEST_F(SessionRecordsTests, WithoutCommandServicesACommandSaysSoAndNoFileDumpIsKept)
{
    // Undoes what the fixture's constructor set, and has to happen before the store is made.
    commandServices = nullptr;
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    command(store, u"open example.com"_s);
    EXPECT_EQ(store.sessionState().message.get(), u"Voice commands are unavailable in this build.");
    EXPECT_EQ(store.commands().fileDump(), nullptr);
    // The same words open an address when the services are there, so an empty list shows that the
    // command was not carried out.
    EXPECT_TRUE(fake.opener->opened.isEmpty());
}

} // namespace
} // namespace zindle::testing
