/*
 * Runs VoiceCommands from transcript to finished command against fakes and a test clock. resolve()
 * turns words into a CommandTask, trying local grammars before it asks the cloud, and execute()
 * carries the task out, here mostly by pressing a control in a pretend app window. The fixture's
 * fields are the shared state: the service callbacks read them at call time, so a test changes a
 * field to steer the next command. A step with consequences pauses until commandConfirmation is
 * answered or the run is cancelled.
 */
#include "Commands/Cloud/VoiceCommands.h"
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

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle {
namespace {

// Like the three classes after it, this fills a service slot that the constructor needs and
// reports that nothing is there.
class NoPlayers final : public MediaPlayers
{
public:
    Task<bool> send(DeviceMediaAction) override { co_return false; }
};
class NoAdapter final : public BluetoothPower
{
public:
    Task<std::optional<Failure>> setPowered(bool) override { co_return Failure::noService; }
    // No value means the power state is unknown, which differs from false, an adapter that is off.
    Task<std::optional<bool>> powered() override { co_return std::nullopt; }
};
class NoScreen final : public ScreenGrab
{
public:
    Outcome copyPrimaryScreenToClipboard() override { return Outcome::noImage; }
};
class NoFiles final : public FileDesktop
{
public:
    bool open(const QUrl&) override { return false; }
    QList<QUrl> fileURLs() const override { return {}; }
    bool setFileURL(const QUrl&) override { return false; }
    bool setText(const QString&) override { return false; }
};

// An app whose one button, Send, goes away when pressed; the field takes text.
class OneWindowDriver final : public AppCommandAXDriver
{
public:
    Task<AppCommandAXObservation> observe() override
    {
        AppCommandAXObservation observation;
        observation.snapshot.application = {7, u"notes.desktop"_s, u"Notes"_s};
        if (!sent) {
            AppCommandControl send;
            send.id = u"ax.0"_s;
            send.role = u"AXButton"_s;
            send.title = title;
            send.supportsPress = true;
            observation.snapshot.controls.push_back(send);
        }
        // The text field is present in both states, so after a press the window still has a
        // control and only the button is missing.
        AppCommandControl field;
        field.id = u"ax.1"_s;
        field.role = u"AXTextField"_s;
        field.title = u"Body"_s;
        observation.snapshot.controls.push_back(field);
        // The fingerprint is taken from the finished snapshot. Computed before the controls are
        // added, it would be the same with and without the button, and verify() could not see the
        // press.
        observation.stateFingerprint = AppCommandAXObservation::stateFingerprintOf(observation.snapshot, {});
        co_return observation;
    }
    Task<AppCommandAXExecution> execute(AppCommandStep, AppCommandAXObservation) override
    {
        // The step itself is ignored: whatever was planned, the next observe() leaves the button
        // out.
        sent = true;
        co_return AppCommandAXExecution{u"Pressed Send."_s};
    }
    Task<bool> verify(
        AppCommandStep, AppCommandAXObservation before, AppCommandAXObservation after, AppCommandAXExecution) override
    {
        // A step counts as done when the window changed. The button's disappearance gives the two
        // observations different fingerprints.
        co_return before.stateFingerprint != after.stateFingerprint;
    }
    QString title = u"Send"_s;
    bool sent = false;
};

class VoiceCommandsTest : public ::testing::Test
{
protected:
    // This body runs after commands is built, so the running apps are filled in on an object that
    // the services already refer to.
    VoiceCommandsTest() { apps.apps = {notes}; }

    VoiceCommands::Services services()
    {
        // The driver factory copies the fixture's driver for each request. A title set by a test
        // therefore reaches the next command, while a press marks just the copy as sent.
        return {{opener, sound, files, players, adapter, screen,
                    [this]() -> Task<std::vector<DeviceApplication>> {
                        // Counts the scans so that a test can show which phrases are resolved
                        // without looking at the installed apps.
                        ++scans;
                        co_return installed;
                    }},
            apps, &dump,
            [this](QString path, QJsonObject body) -> Task<QByteArray> {
                // Records the path before answering, so a test can prove that a request was made,
                // or that none was.
                sentPaths.append(path);
                co_return cloudAnswer;
            },
            [this] { return qarvReady; }, [this] { return std::make_unique<OneWindowDriver>(driver); },
            [this] { return remembered; }, [this](QString section) { sections.append(section); }};
    }

    template <class T>
    T run(Task<T> task)
    {
        // Pending work runs first and the clock moves only if the task is still waiting. 200 turns
        // of 50 ms give it up to 10 seconds of test time without a real wait.
        auto spawned = spawn(std::move(task));
        for (int turn = 0; turn < 200 && !spawned.isDone(); ++turn) {
            testing::runPending();
            if (!spawned.isDone())
                clock.advance(50ms);
        }
        return spawned.result();
    }

    // Folds a thrown Failure into its sentence, so that a resolved task and a refusal can be
    // compared with the same expression. The routes reported along the way are collected in
    // routes.
    std::variant<CommandTask, QString> resolution(const QString& transcript, bool qarv = false)
    {
        try {
            return run(
                commands.resolve(transcript, qarv, [this](CommandLatencyRoute route) { routes.push_back(route); }));
        } catch (const Failure& failure) {
            return failure.sentence();
        }
    }

    QString outcome(CommandTask task, bool qarv = false)
    {
        try {
            return run(commands.execute(std::move(task), {}, qarv, false, [](CommandLatencyRoute) {}));
        } catch (const Failure& failure) {
            // The mark in front keeps a failure from being mistaken for a success message with the
            // same words.
            return u"! "_s + failure.sentence();
        }
    }

    testing::TestClock clock;
    testing::FakeOpener opener;
    testing::FakeSoundOutput sound;
    testing::FakeRunningApps apps;
    NoFiles files;
    NoPlayers players;
    NoAdapter adapter;
    NoScreen screen;
    TemporaryFolder folder{u"voice"_s};
    SettingsFile settings{folder.filePath(u"settings.json"_s)};
    FileDumpStore dump{settings, files, false};
    OneWindowDriver driver;
    // The id 7 and notes.desktop match the application that OneWindowDriver reports, so the
    // remembered app and the observed window are the same one.
    RunningApp notes{7, u"Notes"_s, u"notes.desktop"_s, 1};
    std::optional<RunningApp> remembered;
    std::vector<DeviceApplication> installed{
        DeviceApplication::fromEntry(u"notes.desktop"_s, u"/usr/share/applications/notes.desktop"_s, {u"Notes"_s}),
        DeviceApplication::fromEntry(
            u"firefox.desktop"_s, u"/usr/share/applications/firefox.desktop"_s, {u"Firefox"_s})};
    // By default the cloud answers confidently that no candidate fits, which sends the phrase on
    // to app control.
    QByteArray cloudAnswer = R"({"choice":"none","confidence":0.9})";
    bool qarvReady = true;
    int scans = 0;
    QStringList sentPaths;
    QStringList sections;
    std::vector<CommandLatencyRoute> routes;
    // Must stay the last field. services() refers to the fields above, which are built before
    // commands and destroyed after it.
    VoiceCommands commands{services()};
};

TEST_F(VoiceCommandsTest, triesTheLocalGrammarsInOrder)
{
    using Task = CommandTask;
    EXPECT_EQ(resolution(u"copy the latest file from downloads to the file dump"_s),
        (std::variant<Task, QString>(Task{FileWorkflowRequest{.source = FileWorkflowSourceFolder::downloads}})));
    EXPECT_EQ(*commands.lastCommandInterpreter, u"Understood on this computer"_s);
    // No local grammar takes the plural request, and with natural commands off the result is a
    // hint to turn them on.
    EXPECT_EQ(resolution(u"grab the newest pdfs from downloads"_s),
        (std::variant<Task, QString>(u"Turn on natural commands in General to understand this request with Qarv."_s)));
    EXPECT_EQ(resolution(u"mute"_s), (std::variant<Task, QString>(Task{DeviceAction{DeviceAction::Mute{true}}})));
    EXPECT_EQ(resolution(u"Click the blue button"_s),
        (std::variant<Task, QString>(Task{AppCommandTask{u"Click the blue button"_s, std::nullopt}})));
    EXPECT_EQ(*commands.lastCommandInterpreter, u"Using controls on this computer"_s);
    // The four phrases so far were settled without listing the installed apps. The phrases that
    // follow name an app.
    EXPECT_EQ(scans, 0);
    // The phrase is split: the app name becomes a desktop id and the words after the connector
    // become the instruction. Opening the app and nothing more, as in the open notes case, stays a
    // plain device action.
    EXPECT_EQ(resolution(u"Open Firefox and then click Reload"_s),
        (std::variant<Task, QString>(Task{AppCommandTask{u"click Reload"_s, u"firefox.desktop"_s}})));
    EXPECT_EQ(resolution(u"in Notes, reply to this"_s),
        (std::variant<Task, QString>(Task{AppCommandTask{u"reply to this"_s, u"notes.desktop"_s}})));
    EXPECT_EQ(resolution(u"open notes"_s),
        (std::variant<Task, QString>(Task{DeviceAction{DeviceAction::Application{u"notes"_s}}})));
    EXPECT_EQ(resolution(u"open Safari"_s),
        (std::variant<Task, QString>(u"I couldn’t find an installed app named “Safari”. Try its full name."_s)));
    // Everything above was decided locally, even the refusals, so no route was reported and
    // nothing was sent.
    EXPECT_TRUE(routes.empty());
    EXPECT_TRUE(sentPaths.isEmpty());
}

TEST_F(VoiceCommandsTest, asksTheAssistantLastAndOnlyWithNaturalCommands)
{
    using Task = CommandTask;
    const QString spoken = u"make it quieter please "_s;
    // The answer none turns the whole phrase into an app instruction. It is passed on as spoken,
    // including the trailing space.
    EXPECT_EQ(resolution(spoken, true), (std::variant<Task, QString>(Task{AppCommandTask{spoken, std::nullopt}})));
    EXPECT_EQ(sentPaths, (QStringList{u"commands/resolve"_s}));
    EXPECT_EQ(routes, (std::vector{CommandLatencyRoute::qarv}));
    cloudAnswer = R"({"choice":"mute_on","confidence":0.7})";
    EXPECT_EQ(resolution(u"silence everything"_s, true),
        (std::variant<Task, QString>(Task{DeviceAction{DeviceAction::Mute{true}}})));
    EXPECT_EQ(*commands.lastCommandInterpreter, u"Understood with VeraZodu Qarv · Zindle Cloud"_s);
    // 0.7 is the lowest confidence that runs a command. At 0.69 the same choice is refused as
    // unclear.
    cloudAnswer = R"({"choice":"mute_on","confidence":0.69})";
    EXPECT_EQ(resolution(u"silence everything"_s, true),
        (std::variant<Task, QString>(
            u"That command was not clear enough to run. Try one action at a time, such as ‘Mute "
            u"sound’ or ‘Open Downloads’."_s)));
    // Two malformed answers: a confidence above 1, and a choice that was not offered for this
    // phrase. Both give the incomplete response error, not the one for low confidence.
    for (const QByteArray& bad : {QByteArray(R"({"choice":"mute_on","confidence":1.01})"),
             QByteArray(R"({"choice":"bluetooth_on","confidence":0.9})")}) {
        cloudAnswer = bad;
        EXPECT_EQ(resolution(u"silence everything"_s, true),
            (std::variant<Task, QString>(u"The command interpreter returned an incomplete response."_s)));
    }
    qarvReady = false;
    EXPECT_EQ(resolution(u"silence everything"_s, true),
        (std::variant<Task, QString>(u"Qarv is being prepared for Zindle Cloud. Local commands still work."_s)));
}

TEST_F(VoiceCommandsTest, controlsTheRememberedAppStepByStep)
{
    // Neither the task nor the remembered app gives a target here, so the run stops with advice.
    EXPECT_EQ(outcome({AppCommandTask{u"click Body"_s, std::nullopt}}),
        u"! Open the app you want to control, or start with ‘Open Firefox and…’."_s);
    remembered = notes;
    // Renaming the button to Save lets the step run without a question. The next test keeps Send,
    // which does ask.
    driver.title = u"Save"_s;
    EXPECT_EQ(outcome({AppCommandTask{u"click Save"_s, std::nullopt}}), u"Completed 1 step in Notes."_s);
    EXPECT_EQ(*commands.commandTargetName, u"Notes"_s);
    // The words name no control in the window, so a planner is needed. Its refusal, with natural
    // commands off, is wrapped in the planner's failure sentence.
    EXPECT_EQ(outcome({AppCommandTask{u"reply to this"_s, std::nullopt}}),
        u"! The command planner failed: Turn on natural commands in General to understand this request with Qarv."_s);
    apps.front.reset();
    // With another app activated, a task that names notes.desktop must fail on focus instead of
    // completing in the wrong app.
    apps.activate(RunningApp{9, u"Other"_s, u"other.desktop"_s, 2});
    opener.accepts = true;
    EXPECT_EQ(outcome({AppCommandTask{u"click Save"_s, u"notes.desktop"_s}}),
        u"! Couldn’t focus the requested app. Try opening it first."_s);
}

TEST_F(VoiceCommandsTest, waitsForTheUsersAnswerBeforeSending)
{
    remembered = notes;
    // Spawned directly instead of through outcome(), because the run has to stay suspended while
    // the test answers the question.
    auto spawned = spawn(commands.execute(
        {AppCommandTask{u"click Send"_s, std::nullopt}}, {}, false, false, [](CommandLatencyRoute) {}));
    ASSERT_TRUE(testing::runUntil([&] { return commands.commandConfirmation->has_value(); }));
    EXPECT_EQ((*commands.commandConfirmation)->consequence, AppCommandConsequence::send);
    EXPECT_EQ(sections, (QStringList{u"Overview"_s}));
    commands.answerCommandConfirmation(true);
    commands.answerCommandConfirmation(false); // a late answer finds nothing to answer
    ASSERT_TRUE(testing::runUntil([&] { return spawned.isDone(); }));
    EXPECT_EQ(spawned.result(), u"Completed 1 step in Notes."_s);
    EXPECT_FALSE(commands.commandConfirmation->has_value());

    driver.sent = false;
    auto refused = spawn(commands.execute(
        {AppCommandTask{u"click Send"_s, std::nullopt}}, {}, false, false, [](CommandLatencyRoute) {}));
    ASSERT_TRUE(testing::runUntil([&] { return commands.commandConfirmation->has_value(); }));
    // Cancelling while the question is open must also withdraw it. Otherwise the user could answer
    // for a command that no longer runs.
    refused.cancel();
    ASSERT_TRUE(testing::runUntil([&] { return refused.isDone(); }));
    EXPECT_FALSE(commands.commandConfirmation->has_value());
    try {
        refused.result();
        // Reached if the cancelled run returns a text, which must not happen: result() has to
        // throw.
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_NE(failure.sentence(), u"Completed 1 step in Notes."_s);
    }
}

TEST_F(VoiceCommandsTest, mapsFailuresToOutcomes)
{
    EXPECT_EQ(
        VoiceCommands::failureOutcome(std::make_exception_ptr(TaskCancelled())), CommandLatencyOutcome::cancelled);
    EXPECT_EQ(VoiceCommands::failureOutcome(
                  std::make_exception_ptr(VeraZoduCommandError(VeraZoduCommandError::Case::timeout))),
        CommandLatencyOutcome::timeout);
    // Low confidence is counted as no match and not as an error, unlike the plain Failure below.
    EXPECT_EQ(VoiceCommands::failureOutcome(
                  std::make_exception_ptr(VeraZoduCommandError(VeraZoduCommandError::Case::lowConfidence, 0.2))),
        CommandLatencyOutcome::noMatch);
    EXPECT_EQ(VoiceCommands::failureOutcome(std::make_exception_ptr(Failure(u"x"_s))), CommandLatencyOutcome::error);
}

} // namespace
} // namespace zindle
