/*
 * Builds a working DictationSession whose surroundings answer from public fields and note the
 * calls they receive, so a test sets a field, runs the session and reads the record. SessionTests
 * joins the parts in its constructor, and `settle` moves them by running pending work and stepping
 * the test clock in turn. Tasks started through StandInApp are kept there, and the fixture's
 * destructor ends them while all the parts still exist.
 */
#pragma once
// The dictation session on its own: a desktop of stand-ins with a focused editor, a settings file in a temporary
// folder, the test clock, and small stand-ins for the capabilities it asks (the app around it, the keys, the notes,
// the lab and voice commands); onboarding and the local models' state are the real ones.

#include "../LinkDoubles.h"

#include "../FakeEditor.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/Onboarding.h"
#include "Core/ClipboardEntry.h"
#include "Feedback/SoundCues.h"
#include "Feedback/WaveformSignal.h"
#include "Input/AudioCapture.h"
#include "Insertion/TextInserter.h"
#include "Storage/SettingsFile.h"
#include "Support/Async/OwnedTasks.h"

#include "Doubles/FakeAccessibility.h"
#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zindle::testing {

// `next`, `offline`, `working` and `vocabulary` are answers a test sets; `microphone`, `sections`
// and the two counters record what the session did.
class StandInApp final : public SessionApp
{
public:
    ProcessingMode nextDictationMode() const override { return next; }
    bool networkOffline() const override { return offline; }
    bool pathOffline() const override { return offline; }
    bool cloudAvailable() const override { return !offline; }
    std::optional<CloudProvider> customerCloudProvider() const override { return std::nullopt; }
    void readNetworkPath() override { ++pathReads; }
    void retryCloudAfter(const QDateTime&) override {}
    QString effectiveVocabulary() const override { return vocabulary; }
    bool busy() const override { return working; }
    void microphoneFound(bool found) override { microphone = found; }
    void showSection(const QString& section) override { sections.push_back(section); }
    bool comparisonShown() const override { return false; }
    void residencyChanged() override { ++residencyChanges; }
    Spawned<void> spawnOwn(Task<void> task) override
    {
        Spawned<void> own = spawn(std::move(task));
        // The handle is both kept and returned: the caller can follow the task, and
        // `cancelAndJoin` can still end it at teardown.
        tasks.keep(own);
        return own;
    }

    ProcessingMode next = ProcessingMode::local;
    bool offline = false;
    bool working = false;
    QString vocabulary;
    // Empty until the session reports, so "never reported" differs from "reported missing".
    std::optional<bool> microphone;
    std::vector<QString> sections;
    int pathReads = 0;
    int residencyChanges = 0;
    OwnedTasks tasks;
};

class StandInKeys final : public SessionKeys
{
public:
    bool keyringBusy() const override { return busy; }
    bool ownKeySaved() const override { return saved; }
    bool ownKeyLocked() const override { return locked; }
    // Needs both fields: a saved and locked key gives false, and so does a key that was not saved.
    bool ownKeyUnlocked() const override { return saved && !locked; }
    std::optional<QString> streamingKey() const override { return streaming; }
    QString streamingKeyMissing() const override { return QStringLiteral("Save your streaming key first."); }
    bool keyringAway() const override { return away; }

    bool busy = false;
    bool saved = false;
    bool locked = false;
    bool away = false;
    std::optional<QString> streaming;
};

class StandInNotes final : public SessionNotes
{
public:
    Task<std::optional<QString>> keepNote(const Transcript& note) override
    {
        // This is no coroutine, so the note is recorded during the call, before the returned task
        // is awaited. The task then ends with an empty value.
        kept.push_back(note);
        return written();
    }
    Task<std::optional<QString>> addToScratchpad(const QString& text) override
    {
        scratchpad.push_back(text);
        return written();
    }
    void rememberClipboard(const ClipboardEntry& entry) override { clipboard.push_back(entry); }
    std::optional<QUuid> activeProject() const override { return project; }
    bool waitsForKeyring() const override { return false; }

    std::vector<Transcript> kept;
    std::vector<QString> scratchpad;
    std::vector<ClipboardEntry> clipboard;
    std::optional<QUuid> project;

private:
    static Task<std::optional<QString>> written() { co_return std::nullopt; }
};

class StandInLab final : public SessionLab
{
public:
    // Both getters give null, so no model comparison takes part in these sessions.
    ModelComparison* comparison() override { return nullptr; }
    ModelComparison* made() const override { return nullptr; }
    bool starting() const override { return false; }
    void startRecording() override {}
    void shortcutReleased() override {}
};

class StandInCommands final : public SessionCommands
{
public:
    // Neither this function nor `execute` is a coroutine, so the error leaves the call itself and
    // no Task comes into being. Tests that carry out commands need real services instead.
    Task<CommandTask> resolve(QString, bool, RouteReport) override { throw ZindleError(QStringLiteral("none")); }
    Task<QString> execute(CommandTask, DeviceCommandContext, bool, bool, RouteReport) override
    {
        throw ZindleError(QStringLiteral("none"));
    }
    void answerConfirmation(bool approved) override { answers.push_back(approved); }
    void recordLatency(CommandLatencySample) override {}
    void heardCommand(const QString&) override {}
    void commandEnded(const QString&) override {}

    std::vector<bool> answers;
};

// The settings a session reads, which a test sets before the session begins.
struct StandInSettings
{
    Published<ProcessingMode> mode{ProcessingMode::local};
    Published<bool> automaticOfflineFallback{false};
    Published<bool> cleanupEnabled{false};
    Published<bool> historyEnabled{true};
    Published<bool> veraZoduCommandsEnabled{true};
    Published<Personalization> preferences;
    Published<bool> soundEnabled{false};
    Published<double> soundVolume{0.5};
    Published<bool> britishEnglish{true};
    Published<QString> speechModel{QStringLiteral("openai/gpt-4o-transcribe")};
    Published<bool> streamingEnabled{false};
    Published<QString> streamingProvider{QStringLiteral("deepgram")};
    Published<QString> openAIModel{QStringLiteral("gpt-4o-transcribe")};

    // Must refer to these fields, not to their values at the time: a test turns `historyEnabled`
    // off long after the session was built, and its next session has to notice.
    DictationSession::Settings view() const
    {
        // The values are matched by position. Several neighbours share a type, so swapping two of
        // them would still compile and give the session the wrong setting.
        return {mode, automaticOfflineFallback, cleanupEnabled, historyEnabled, veraZoduCommandsEnabled, preferences,
            soundEnabled, soundVolume, britishEnglish, speechModel, streamingEnabled, streamingProvider, openAIModel};
    }
};

constexpr qint64 editorPid = 100;

class SessionTests : public ::testing::Test
{
protected:
    SessionTests()
    {
        focusAnEditor();
        session.join({.app = app,
            .keys = keys,
            .notes = notes,
            .lab = lab,
            .commands = commands,
            .onboarding = onboarding,
            .models = models});
        session.setHub(&hub);
    }
    // The body runs before any member is destroyed. Left to the members' reverse order,
    // `commands`, `notes` and `keys` would be gone before `app` ended the tasks that may use them.
    ~SessionTests() override
    {
        // The tasks read the session, so they end before it does.
        app.tasks.cancelAndJoin();
    }

    void focusAnEditor() { field = focusFakeEditor(fake, *accessibility, editorPid); }

    // The qualifier is needed because this member hides the free function of the same name.
    void speakForASecond() { testing::speakForASecond(*fake.microphone); }

    // Lets the session's tasks run, moving the test clock while they wait, until `done` holds.
    template <class Condition>
    bool settle(Condition done)
    {
        // The bound is 5000 turns of 10 ms, or 50 seconds of test time, so a condition that never
        // holds gives false and does not hang. `done` is called several times a turn and should
        // have no effects of its own.
        for (int turn = 0; turn < 5000 && !done(); ++turn) {
            runPending();
            // The clock moves only when pending work was not enough, so a condition met without
            // waiting costs no test time.
            if (!done())
                clock.advance(std::chrono::milliseconds(10));
        }
        return done();
    }

    SessionState& state() { return session.state(); }

    // The order of these members is their order of construction. `inserter`, `audio` and `cues`
    // refer into `fake`, `session` refers to them, and `onboarding` and `models` use the session's
    // state. A member moved above one it refers to would read something not yet constructed.
    QTemporaryDir folder;
    TestClock clock;
    FakeDesktop fake = makeFakeDesktop();
    // In place before the inserter is made on it.
    FakeAccessibility* accessibility = [this] {
        // The desktop owns the object; the raw pointer is kept to reach the fake's own members and
        // is valid while the desktop holds it.
        auto* made = new FakeAccessibility;
        fake.desktop.accessibility = std::unique_ptr<FakeAccessibility>(made);
        fake.desktop.pasteKeys = std::make_unique<FakePasteKeys>();
        return made;
    }();
    std::shared_ptr<FakeElement> field;
    FakeAccount account;
    FakeLocalModels local;
    FakeHub hub;
    SettingsFile settingsFile{folder.filePath(QStringLiteral("settings.json"))};
    // These are references to what the desktop holds now, so replacing a part of the desktop later
    // would leave the inserter with a dangling one.
    TextInserter inserter{
        {*fake.desktop.accessibility, *fake.desktop.apps, *fake.desktop.clipboard, *fake.desktop.pasteKeys}};
    AudioCapture audio{*fake.desktop.microphone};
    SoundCues cues{*fake.desktop.sound};
    WaveformSignal waveform;
    StandInSettings settings;
    DictationSession session{{.desktop = fake.desktop,
                                 .settingsFile = settingsFile,
                                 .account = account,
                                 .local = local,
                                 .inserter = inserter,
                                 .audio = audio,
                                 .cues = cues,
                                 .waveform = waveform},
        settings.view()};
    StandInApp app;
    StandInKeys keys;
    StandInNotes notes;
    StandInLab lab;
    StandInCommands commands;
    // Onboarding, models and session share one message, so a test reads them all from `state()`.
    // The empty `cancelPractice` means that closing onboarding ends no session through this hook.
    Onboarding onboarding{{.message = session.state().message, .cancelPractice = [] {}, .refreshPermissions = [] {}}};
    LocalModelsState models{{.local = local,
        .message = session.state().message,
        .cleanupEnabled = settings.cleanupEnabled,
        .dictationRuns = [this] { return isActive(session.state().phase); },
        .spawn = [this](Task<void> task) { return app.spawnOwn(std::move(task)); }}};
};

} // namespace zindle::testing
