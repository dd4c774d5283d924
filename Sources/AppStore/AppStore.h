#pragma once
// AppStore: the app's one controller. It holds the settings and the state that every view, the hub and onboarding
// observe, owns the collaborators it builds, and composes the capabilities that run the rest, each with a header of
// its own: the dictation session (DictationSession, whose finishing task is DictationFinish), voice commands
// (CommandRouting), the comparison lab's entry (ComparisonEntry) and the speed checks (SpeedChecks) among them. One
// class in several files, one for each concern. Main thread only: every property is read and written there.

#include "AppStore/ComparisonEntry.h"
#include "AppStore/DictationSession.h"
#include "AppStore/FileChoice.h"
#include "AppStore/LifecycleLog.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/Onboarding.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SpeedChecks.h"
#include "AppStore/Transforms.h"
#include "Cleanup/Cloud/CloudProvider.h"
#include "Cleanup/Prompts/CleanupOptions.h"
#include "Commands/Device/CommandLatency.h"
#include "Commands/Device/CommandTask.h"
#include "Core/ClipboardEntry.h"
#include "Core/CommandSpeechMode.h"
#include "Core/DeviceActionShortcut.h"
#include "Core/DictationShortcut.h"
#include "Core/NoteLibrary.h"
#include "Core/OnboardingLesson.h"
#include "Core/Personalization.h"
#include "Core/ProcessingMode.h"
#include "Core/Published.h"
#include "Core/SessionPhase.h"
#include "Core/Transcript.h"
#include "Core/WritingStyle.h"
#include "Insertion/InsertionTarget.h"
#include "Platform/RunningApps.h"
#include "Support/Async/OwnedTasks.h"
#include "Support/Files/FileWriter.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zindle {

enum class CueTone;
class AccountLink;
class CommandRouting;
class FileDumpStore;
class ModelComparison;
struct CommandServices;
class AudioCapture;
class SoundCues;
class HotkeyController;
class HubLink;
class KeychainStore;
class LocalModelsAccess;
struct ServiceEndpoints;
class SettingsFile;
class TextInserter;
class WaveformSignal;
struct Desktop;

class AppStore : public QObject, public SessionApp
{
    Q_OBJECT
    // The machinery the session runs on, and the session, made first: the other capabilities write its status line.
    std::unique_ptr<TextInserter> inserter_;
    std::unique_ptr<AudioCapture> audio_;
    std::unique_ptr<SoundCues> soundCues_;
    std::unique_ptr<WaveformSignal> waveform_;
    std::unique_ptr<DictationSession> session_;
    // The capabilities the store composes, made before the fields that forward to theirs.
    std::unique_ptr<CommandRouting> commands_;
    std::unique_ptr<SpeedChecks> speedChecks_;

public:
    // What the store is built on; each lives longer than the store.
    struct Services
    {
        Desktop& desktop;
        SettingsFile& settings;
        KeychainStore& keychain; // the process's one
        AccountLink& account;
        LocalModelsAccess& local;
        QString historyPath; // the notes file
        // What voice commands and the file dump need of the desktop; without it no file dump is kept and every
        // command says that commands are unavailable.
        const CommandServices* commands = nullptr;
        // Makes the comparison lab when it is first asked for; without it there is no lab.
        std::function<std::unique_ptr<ModelComparison>()> makeComparison;
        // Where the store's copies of its built-in recordings and its reports go; empty means the user's private
        // temporary folder. Each test gives its own, so that programs run side by side never share a file.
        QString temporaryFolder;
        // How the notes file is written, on the notes library's own thread.
        FileWriter::WriteFile writeNotes = writeFileAtomically;
    };

    explicit AppStore(Services services);
    ~AppStore() override;
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // Window, status and keyring.
    Published<QString> section{QStringLiteral("Overview")};
    // The session's state (SessionState), under the names the window and the hub know.
    Published<SessionPhase>& phase = session_->state().phase;
    Published<QString>& message = session_->state().message;

    // Preferences and the latest dictations.
    Published<Personalization> preferences;
    Published<std::vector<Transcript>>& recentDictations = session_->state().recentDictations;

    // Sound, hub, history and permissions.
    Published<bool> soundEnabled{true};
    Published<double> soundVolume{0.5};
    Published<bool>& handsFreeRecording = session_->state().handsFreeRecording;
    Published<std::optional<QString>>& overlayNotice = session_->state().overlayNotice;
    Published<double>& elapsed = session_->state().elapsed;
    Published<std::optional<Transcript>>& lastTranscript = session_->state().lastTranscript;
    Published<bool> microphoneAllowed{false};
    Published<bool> accessibilityAllowed{false};
    Published<bool> hotkeyActive{false};
    // Why the desktop gives no shortcut, as a sentence for the user; empty when it gave no reason.
    Published<QString> hotkeyProblem;

    // The tone that double-tapping the shortcut cycles.
    Published<DictationTone>& dictationTone = session_->state().dictationTone;

    // Network and route; the local models' state is LocalModelsState's, below.
    Published<bool> networkPathOffline{false};
    // Whether the account is signed in, assigned again at each of the account's announcements once the store has
    // started, so that what the views derive from the account (the cloud route, the status line) follows it.
    Published<bool> accountSignedIn{false};
    Published<std::optional<QDateTime>> cloudRetryAfter;
    Published<bool> automaticOfflineFallback{false};

    // Shortcuts and commands.
    Published<ProcessingMode> mode{ProcessingMode::local};
    // The shortcut the user chose, as stored.
    Published<DictationShortcut> shortcut{DictationShortcut::option};
    // The one in effect: the chosen one where the desktop lets it be held, else the first in the General page's order
    // that it lets be held.
    Published<DictationShortcut> heldShortcut{DictationShortcut::option};
    Published<DeviceActionShortcut> actionShortcut{DeviceActionShortcut::rightOptionShift};
    Published<CommandSpeechMode> commandSpeechMode{CommandSpeechMode::automatic};
    Published<bool>& sessionIsDeviceAction = session_->state().sessionIsDeviceAction;
    Published<bool> veraZoduCommandsEnabled{true};
    Published<QString>& lastCommandInterpreter;
    Published<QString>& lastCommandLatency;

    // Cleanup and speech settings, provider keys and latency.
    Published<bool> cleanupEnabled{true};
    Published<bool> historyEnabled{true};
    Published<bool> britishEnglish{true};
    Published<QString> vocabulary;
    Published<QString> speechModel{QStringLiteral("openai/gpt-4o-transcribe")};
    Published<QString> cleanupModel{QStringLiteral("google/gemini-2.5-flash-lite")};
    Published<bool> streamingEnabled{false};
    Published<QString> streamingProvider{QStringLiteral("elevenlabs")};
    Published<QString> openAIModel{QStringLiteral("gpt-4o-transcribe")};
    Published<QString>& lastLatency = session_->state().lastLatency;
    Published<QStringList>& recentLatencies = session_->state().recentLatencies;
    Published<bool>& checkingStreaming;
    Published<QString>& streamingCheck;

    // Installed by the window; brings the main window back.
    std::function<void()> reopenWindow;

    // An open or save panel (FileChoice.h), installed by the window.
    ChooseFile chooseFile;

Q_SIGNALS:
    // The user asked to quit; sent before the app weighs what quitting would lose, so that views store pending edits.
    void quitRequested();

public:
    // Derived values, computed on every read.
    bool cloudAvailable() const override;
    bool cloudCleanupAvailable() const;
    bool activeStreamingKeySaved() const { return keys_.activeStreamingKeySaved(); }
    QString streamingProviderName() const;
    std::optional<CloudProvider> customerCloudProvider() const override;
    QString sessionTitle() const;
    // Home's and the tray's: the session's title, or while idle what the next dictation's route lacks.
    QString statusTitle() const;
    // What the next dictation's route lacks, in the sentence that says so; nothing when it can dictate.
    std::optional<QString> missingForDictation() const;
    // The dictionary's words, then the lines of the free vocabulary, without empty lines.
    QString effectiveVocabulary() const override;
    // The mode of the session that runs, else of the next one.
    ProcessingMode activeDictationMode() const;
    ProcessingMode nextDictationMode() const override;
    bool networkOffline() const override;
    bool canAutoRoute() const;

    // Onboarding's switches (Onboarding).
    void setOnboardingActive(bool active) { onboarding_.setActive(active); }
    void setOnboardingPracticeEnabled(bool enabled) { onboarding_.setPracticeEnabled(enabled); }
    bool onboardingActive() const { return onboarding_.active(); }
    bool onboardingPracticeEnabled() const { return onboarding_.practiceEnabled(); }

    // Starting and finishing a dictation (DictationSession.h).
    using BeginOptions = DictationSession::BeginOptions;
    // Wires the app up once, at launch.
    void start();
    void beginFromHotkey(bool deviceAction = false) { session_->beginFromHotkey(deviceAction); }
    void begin(BeginOptions options) { session_->begin(options); }
    void finish() { session_->finish(); }
    void showWindow();
    void cancel() { session_->cancel(); }
    void fail(const QString& sentence, const QUuid& id) { session_->fail(sentence, id); }
    bool valid(const QUuid& id, const std::stop_token& token = {}) const { return session_->valid(id, token); }
    void endOverlay(double seconds, QUuid id) { session_->endOverlay(seconds, id); }
    void cycleDictationTone() { session_->cycleDictationTone(); }

    // Permissions.
    void refreshPermissions();
    // Whether this desktop reports the shortcut both going down and coming up.
    bool canHoldShortcut(DictationShortcut shortcut) const;
    void requestMicrophone();
    // Switches the desktop's accessibility bus on, then reads the permissions again.
    void requestAccessibility();
    void openSettings(const QString& page);
    void refreshLocalModels() { localModels_.refresh(); }
    static QString localSpeechNameOf(const QString& engine) { return LocalModelsState::speechNameOf(engine); }

    // The user's own provider keys (ProviderKeys).
    ProviderKeys& providerKeys() { return keys_; }
    void saveKey() { keys_.saveKey(); }
    void unlockAPIKey() { keys_.unlockAPIKey(); }
    void removeKey() { keys_.removeKey(); }
    void saveOpenAIKey() { keys_.saveOpenAIKey(); }
    void unlockOpenAIKey() { keys_.unlockOpenAIKey(); }
    void removeOpenAIKey() { keys_.removeOpenAIKey(); }
    void saveElevenLabsKey() { keys_.saveElevenLabsKey(); }
    void unlockElevenLabsKey() { keys_.unlockElevenLabsKey(); }
    void removeElevenLabsKey() { keys_.removeElevenLabsKey(); }
    void saveStreamingKey() { keys_.saveStreamingKey(); }
    void unlockStreamingKey() { keys_.unlockStreamingKey(); }
    void removeStreamingKey() { keys_.removeStreamingKey(); }
    std::optional<QString> activeStreamingKey() const { return keys_.activeStreamingKey(); }
    void credentialRequest(std::function<Task<void>()> operation) { keys_.credentialRequest(std::move(operation)); }

    // The app is about to exit: ends the session, stops pending warm-ups, gives back a lent clipboard, and waits for
    // the notes' and the settings' writes.
    void prepareToQuit();
    // From now on the personalization preferences change in memory only: samples put in their place must never
    // replace the ones the user stored.
    void keepPreferencesInMemory() { preferencesInMemory_ = true; }
    bool preferencesInMemory() const { return preferencesInMemory_; }
    // What quitting now would lose.
    bool holdsUnsavedNotes() const { return library_.holdsUnsavedNotes(); }
    // No keyring answered: the saved keys and the notes wait for it.
    bool keyringAway() const { return keys_.keyringAway() || library_.waitsForKeyring(); }

    // The notes library (NotesLibrary), as the window changes it.
    void copy(const QString& text) { library_.copy(text); }
    void persistClipboard() { library_.persistClipboard(); }
    NotesLibrary::Saving appendToScratchpad(const QString& text) { return library_.appendToScratchpad(text); }
    void noteScratchpadEdit() { library_.noteScratchpadEdit(); }
    void replaceHistory(const std::vector<Transcript>& notes) { library_.replaceHistory(notes); }
    void deleteTranscript(const QUuid& id) { library_.deleteTranscript(id); }
    bool persistLibrary() { return library_.persistLibrary(); }
    bool historyAvailable() const { return library_.historyAvailable(); }
    void unlockHistory() { library_.unlockHistory(); }
    // Stores the entry, trimmed, in place of the one with its id or at the end; or the sentence that refuses it.
    std::optional<QString> saveDictionary(DictionaryEntry entry);

    // The projects (NoteProjects).
    void createProject() { projects_.createProject(); }
    void requestProject() { projects_.requestProject(); }
    std::optional<NoteProject> activeProject() const { return projects_.activeProject(); }
    std::vector<Transcript> notes(const NoteProject& project) const { return projects_.notes(project); }
    void activateProject(const NoteProject& project) { projects_.activateProject(project); }
    void pauseProject() { projects_.pauseProject(); }
    void renameProject(const QUuid& id, const QString& name) { projects_.renameProject(id, name); }
    void finishProject(const NoteProject& project) { projects_.finishProject(project); }

    // Plays the cue at `soundVolume`, also with sounds off; nothing while a dictation runs.
    void previewSound(CueTone tone);

    // Transforms (Transforms).
    bool transformSelection(int index) { return transforms_.transformSelection(index); }
    void runTransform(const TextTransform& transform, const QString& text, std::optional<InsertionTarget> destination)
    {
        transforms_.runTransform(transform, text, std::move(destination));
    }
    void applyTransformToOriginal() { transforms_.applyTransformToOriginal(); }
    const std::optional<InsertionTarget>& transformDestination() const { return transforms_.transformDestination(); }

    // The clipboard history (NotesLibrary).
    void observeClipboard() { library_.observeClipboard(); }
    void rememberClipboard(const ClipboardEntry& entry) { library_.rememberClipboard(entry); }
    void insertClipboard(const ClipboardEntry& entry) { library_.insertClipboard(entry); }

    // The hub, once it exists, and the voice levels it draws, which the capture writes from its audio thread.
    void setHub(HubLink* hub) { session_->setHub(hub); }
    WaveformSignal& waveform() const { return *waveform_; }
    std::optional<QUuid> currentSessionID() const { return session_->currentID(); }

    // Voice commands (CommandRouting.h); no shortcut starts a command session, but the finishing task hands one over.
    CommandRouting& commands() const { return *commands_; }

    // The comparison lab's entry (ComparisonEntry.h).
    ModelComparison* comparison() { return comparison_->comparison(); }
    void importComparison() { comparison_->importComparison(); }
    void startComparison(std::optional<QString> file) { comparison_->startComparison(std::move(file)); }
    void startOpenAIComparisonSample() { comparison_->startPauseSample(); }

    // Downloads and installs the local model pack, or imports a speech model folder the user picks.
    void installModels() { localModels_.install(); }
    void importSpeechModel();

    // The speed checks (SpeedChecks.h).
    void checkStreamingSpeed(bool quiet = false) { speedChecks_->checkStreamingSpeed(quiet); }
    void checkBatchCloudSpeed() { speedChecks_->checkBatchCloudSpeed(); }

private:
    std::optional<QString> sampleFile(const QString& name) const;
    QString temporaryFolder() const;

    // What the session asks of the app around it (SessionApp).
    DictationSession::Settings sessionSettings();
    bool pathOffline() const override { return networkPathOffline; }
    void readNetworkPath() override;
    void retryCloudAfter(const QDateTime& when) override { cloudRetryAfter = when; }
    bool busy() const override;
    void microphoneFound(bool found) override { microphoneAllowed = found; }
    void showSection(const QString& page) override;
    bool comparisonShown() const override { return section.get() == u"A/B test"; }
    void residencyChanged() override;
    ComparisonEntry::Services comparisonServices();
    SpeedChecks::Services speedCheckServices(SettingsFile& settings);
    // Spawns one of the store's own tasks, which starts only while the store still exists: the tests end stores
    // whose residency or recording tasks are still waiting for their turn. The store cancels and joins each of them
    // before its members go, since they hold the store and unwind through it.
    Spawned<void> spawnOwn(Task<void> task) override;
    // How the projects and the transforms rewrite a text: as the next dictation would run.
    RewriteRoute rewriteRoute();

    QString streamingKeyMissing() const { return keys_.streamingKeyMissing(); }
    // Saves a delivered dictation in the notes library, which writes it in the background.
    NotesLibrary::Saving save(const Transcript& note) { return library_.save(note); }
    // Opens the notes library, then reads the provider keys.
    Task<void> loadNotes();

    Task<void> loadProviderCredentials() { return keys_.load(); }
    // Opens the notes and reads the keys that waited for the keyring.
    Task<void> pickUpKeyring();

    void observeDesktop();
    void networkPathChanged(bool offline);
    void microphoneChanged();
    void rememberCommandApplication(const std::optional<RunningApp>& app);

    void readSettings();
    void tellOfSettingsProblems();
    void observeSettings();
    void shortcutChanged(DictationShortcut next);
    void holdShortcut();
    void refreshShortcutStatus();
    void modeChanged(ProcessingMode next);
    Task<void> updateResidency();

    Services services_;
    std::unique_ptr<HotkeyController> hotkey_;
    std::unique_ptr<ComparisonEntry> comparison_;

    ProcessingMode previousMode_ = ProcessingMode::local;
    bool networkMonitoring_ = false; // the path is watched once the app has started
    bool preferencesInMemory_ = false;

    OwnedTasks ownTasks_;

    // The capabilities the store is made of. Declared last, so that each is built on the store's own members and
    // goes before them.
    ProviderKeys keys_;
    // The unlocked keys, as the session's routes read them.
    const std::optional<QString>& cachedAPIKey_ = keys_.openRouter();
    const std::optional<QString>& cachedOpenAIKey_ = keys_.openAI();
    const std::optional<QString>& cachedElevenLabsKey_ = keys_.elevenLabs();
    const std::optional<QString>& cachedStreamingKey_ = keys_.deepgram();
    NotesLibrary library_;
    NoteProjects projects_;
    Transforms transforms_;
    Onboarding onboarding_;
    // Onboarding's switches, as the session reads them.
    const bool& onboardingActive_ = onboarding_.active();
    const bool& onboardingPracticeEnabled_ = onboarding_.practiceEnabled();
    LocalModelsState localModels_{{.local = services_.local,
        .message = message,
        .cleanupEnabled = cleanupEnabled,
        .dictationRuns = [this] { return isActive(phase); },
        .spawn = [this](Task<void> task) { return spawnOwn(std::move(task)); }}};

public:
    // The provider keys' state, under the names the window and the session know.
    Published<bool>& credentialsBusy = keys_.credentialsBusy;
    Published<bool>& keySaved = keys_.keySaved;
    Published<bool>& apiKeyLocked = keys_.apiKeyLocked;
    Published<QString>& apiKeyDraft = keys_.apiKeyDraft;
    Published<QString>& openAIKeyDraft = keys_.openAIKeyDraft;
    Published<bool>& openAIKeySaved = keys_.openAIKeySaved;
    Published<bool>& openAIKeyLocked = keys_.openAIKeyLocked;
    Published<QString>& elevenLabsKeyDraft = keys_.elevenLabsKeyDraft;
    Published<bool>& elevenLabsKeySaved = keys_.elevenLabsKeySaved;
    Published<bool>& elevenLabsKeyLocked = keys_.elevenLabsKeyLocked;
    Published<QString>& streamingKeyDraft = keys_.streamingKeyDraft;
    Published<bool>& streamingKeySaved = keys_.streamingKeySaved;
    Published<bool>& streamingKeyLocked = keys_.streamingKeyLocked;

    // The notes library, for the views that show only it.
    NotesLibrary& library() { return library_; }

    // The notes library's state, under the names the window and the session know.
    Published<std::vector<Transcript>>& history = library_.history;
    Published<std::vector<NoteProject>>& projects = library_.projects;
    Published<std::optional<QUuid>>& activeProjectID = library_.activeProjectID;
    Published<QString>& scratchpad = library_.scratchpad;
    Published<std::vector<ClipboardEntry>>& clipboardItems = library_.clipboardItems;
    Published<bool>& clipboardMonitoring = library_.clipboardMonitoring;
    Published<bool>& historyLocked = library_.historyLocked;
    Published<bool>& copied = library_.copied;
    Published<bool>& insertionBusy = library_.insertionBusy;

    // The projects' state.
    Published<bool>& showNewProject = projects_.showNewProject;
    Published<QString>& newProjectName = projects_.newProjectName;
    Published<bool>& summarizing = projects_.summarizing;
    Published<std::optional<QUuid>>& selectedProjectID = projects_.selectedProjectID;

    // The transforms' state.
    Published<bool>& transformBusy = transforms_.transformBusy;
    Published<QString>& transformSource = transforms_.transformSource;
    Published<QString>& transformResult = transforms_.transformResult;
    Published<QString>& transformError = transforms_.transformError;
    Published<bool>& showTransformReview = transforms_.showTransformReview;

    // Onboarding's state.
    Published<OnboardingLesson>& onboardingLesson = onboarding_.lesson;
    Published<QString>& onboardingSelection = onboarding_.selection;
    Published<QString>& onboardingPracticeLatency = onboarding_.practiceLatency;
    Published<QString>& onboardingPracticeOperation = onboarding_.practiceOperation;
    Published<QString>& onboardingPracticeText = onboarding_.practiceText;
    Published<QString>& onboardingPracticeRawText = onboarding_.practiceRawText;
    Published<bool>& onboardingPracticeSucceeded = onboarding_.practiceSucceeded;

    // The local models' state, for the views that show it, and under the names the window and the session know.
    LocalModelsState& localModels() { return localModels_; }
    Published<bool>& modelsInstalled = localModels_.modelsInstalled;
    Published<bool>& compactModelsInstalled = localModels_.compactModelsInstalled;
    Published<QString>& localSpeechName = localModels_.localSpeechName;
    Published<bool>& cleanupInstalled = localModels_.cleanupInstalled;
    Published<bool>& installing = localModels_.installing;
    Published<double>& installProgress = localModels_.installProgress;
    Published<QString>& installMessage = localModels_.installMessage;
    Spawned<void>& installTask = localModels_.installTask;
};

} // namespace zindle
