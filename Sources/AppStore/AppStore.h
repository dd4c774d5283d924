#pragma once
// AppStore: the app's one controller, where the app is put together. It holds the settings, makes the capabilities
// and the machinery they run on, and hands each out by accessor to the views, the hub and onboarding: the dictation
// session (DictationSession, which owns what it shows; its finishing task is DictationFinish), the provider keys
// (ProviderKeys), the notes library (NotesLibrary), the projects (NoteProjects), the transforms (Transforms),
// onboarding (Onboarding), the local models' state (LocalModelsState), voice commands (CommandRouting), the
// comparison lab's entry (ComparisonEntry) and the speed checks (SpeedChecks). What it keeps of its own is what none
// of them owns: the settings, the route, the permissions and the shortcut, which it shares with the views through
// AppShared, beside the session's state. One class in several files (AppStore*.cpp), one for each concern.
// Main thread only: every property is read and written there.

#include "AppStore/AppShared.h"
#include "AppStore/FileChoice.h"
#include "AppStore/LifecycleLog.h"
#include "AppStore/SessionApp.h"
#include "Cleanup/Cloud/CloudProvider.h"
#include "Platform/RunningApps.h"
#include "Support/Async/OwnedTasks.h"
#include "Support/Files/FileWriter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zindle {

enum class CueTone;
class AccountLink;
class AudioCapture;
class CommandRouting;
class ComparisonEntry;
class DictationSession;
class HotkeyController;
class KeychainStore;
class LocalModelsAccess;
class LocalModelsState;
class ModelComparison;
class NoteProjects;
class NotesLibrary;
class Onboarding;
class ProviderKeys;
class SettingsFile;
class SoundCues;
class SpeedChecks;
class TextInserter;
class Transforms;
class WaveformSignal;
struct CommandServices;
struct Desktop;
struct RewriteRoute;
struct DictionaryEntry;
struct SessionState;

class AppStore : public QObject, public AppShared, public SessionApp
{
    Q_OBJECT
    // The machinery the session runs on, and the session, made first: the other capabilities write its status line.
    std::unique_ptr<TextInserter> inserter_;
    std::unique_ptr<AudioCapture> audio_;
    std::unique_ptr<SoundCues> soundCues_;
    std::unique_ptr<WaveformSignal> waveform_;
    std::unique_ptr<DictationSession> session_;
    // Made from the services the store is given, before it keeps them.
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

    // Installed by the window; brings the main window back.
    std::function<void()> reopenWindow;

    // An open or save panel (FileChoice.h), installed by the window.
    ChooseFile chooseFile;

Q_SIGNALS:
    // The user asked to quit; sent before the app weighs what quitting would lose, so that views store pending edits.
    void quitRequested();

public:
    SessionState& sessionState() const override;

    // Derived values, computed on every read.
    bool cloudAvailable() const override;
    bool cloudCleanupAvailable() const;
    QString streamingProviderName() const override;
    std::optional<CloudProvider> customerCloudProvider() const override;
    QString sessionTitle() const override;
    QString statusTitle() const override;
    std::optional<QString> missingForDictation() const override;
    // The dictionary's words, then the lines of the free vocabulary, without empty lines.
    QString effectiveVocabulary() const override;
    ProcessingMode activeDictationMode() const override;
    ProcessingMode nextDictationMode() const override;
    bool networkOffline() const override;
    bool canAutoRoute() const override;

    // The capabilities the store made, each for the views that show it.
    DictationSession& session() const { return *session_; }
    ProviderKeys& keys() const { return *keys_; }
    NotesLibrary& library() const { return *library_; }
    NoteProjects& noteProjects() const { return *projects_; }
    Transforms& transforms() const { return *transforms_; }
    Onboarding& onboarding() const { return *onboarding_; }
    LocalModelsState& localModels() const { return *localModels_; }
    // Voice commands; no shortcut starts a command session, but the finishing task hands one over.
    CommandRouting& commands() const { return *commands_; }
    ComparisonEntry& comparisonEntry() const { return *comparison_; }
    SpeedChecks& speedChecks() const { return *speedChecks_; }

    // Wires the app up once, at launch.
    void start();
    void showWindow() override;

    // Permissions.
    void refreshPermissions() override;
    bool canHoldShortcut(DictationShortcut shortcut) const override;
    void requestMicrophone() override;
    void requestAccessibility() override;
    void openSettings(const QString& page) override;

    // The app is about to exit: ends the session, stops pending warm-ups, gives back a lent clipboard, and waits for
    // the notes' and the settings' writes.
    void prepareToQuit();
    // From now on the personalization preferences change in memory only: samples put in their place must never
    // replace the ones the user stored.
    void keepPreferencesInMemory() { preferencesInMemory_ = true; }
    bool preferencesInMemory() const { return preferencesInMemory_; }
    // No keyring answered: the saved keys and the notes wait for it.
    bool keyringAway() const;

    std::optional<QString> saveDictionary(DictionaryEntry entry) override;
    void previewSound(CueTone tone) override;

    // The voice levels the hub draws, which the capture writes from its audio thread.
    WaveformSignal& waveform() const { return *waveform_; }

    void importSpeechModel() override;

private:
    std::optional<QString> sampleFile(const QString& name) const;
    QString temporaryFolder() const;

    // The capabilities, each made on the members and capabilities made before it.
    std::unique_ptr<DictationSession> makeSession(const Services& services);
    std::unique_ptr<SpeedChecks> makeSpeedChecks(SettingsFile& settings);
    std::unique_ptr<ProviderKeys> makeKeys();
    std::unique_ptr<NotesLibrary> makeLibrary();
    std::unique_ptr<NoteProjects> makeProjects();
    std::unique_ptr<Transforms> makeTransforms();
    std::unique_ptr<Onboarding> makeOnboarding();
    std::unique_ptr<LocalModelsState> makeLocalModels();
    std::unique_ptr<ComparisonEntry> makeComparisonEntry();

    // What the session asks of the app around it (SessionApp).
    bool pathOffline() const override { return networkPathOffline; }
    void readNetworkPath() override;
    void retryCloudAfter(const QDateTime& when) override { cloudRetryAfter = when; }
    bool busy() const override;
    void microphoneFound(bool found) override { microphoneAllowed = found; }
    void showSection(const QString& page) override;
    bool comparisonShown() const override { return section.get() == u"A/B test"; }
    void residencyChanged() override;
    // Spawns one of the store's own tasks, which starts only while the store still exists: the tests end stores
    // whose residency or recording tasks are still waiting for their turn. The store cancels and joins each of them
    // before its members go, since they hold the store and unwind through it.
    Spawned<void> spawnOwn(Task<void> task) override;
    // How the projects and the transforms rewrite a text: as the next dictation would run.
    RewriteRoute rewriteRoute();

    // Opens the notes library, then reads the provider keys.
    Task<void> loadNotes();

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
    std::unique_ptr<ProviderKeys> keys_;
    std::unique_ptr<NotesLibrary> library_;
    std::unique_ptr<NoteProjects> projects_;
    std::unique_ptr<Transforms> transforms_;
    std::unique_ptr<Onboarding> onboarding_;
    std::unique_ptr<LocalModelsState> localModels_;
};

} // namespace zindle
