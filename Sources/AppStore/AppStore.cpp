// Building the controller, and the values derived from its state: what the cloud can do now, the cloud client of
// a dictation, and the status title.

#include "AppStore/AppStore.h"

#include "AppStore/AccountLink.h"
#include "AppStore/CommandRouting.h"
#include "AppStore/ComparisonEntry.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/Onboarding.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/RewriteRoute.h"
#include "AppStore/SessionState.h"
#include "AppStore/SpeedChecks.h"
#include "AppStore/Transforms.h"
#include "Comparison/ModelComparison.h"
#include "Feedback/SoundCues.h"
#include "Feedback/WaveformSignal.h"
#include "Input/AudioCapture.h"
#include "Input/HotkeyController.h"
#include "Insertion/AccessibilityWarmupScheduler.h"
#include "Insertion/TextInserter.h"
#include "Platform/Clipboard.h"
#include "Platform/Desktop.h"
#include "Platform/RunningApps.h"
#include "Platform/SystemEvents.h"
#include "Speech/Streaming/StreamingProviders.h"
#include "Speech/Streaming/StreamingSpeech.h"
#include "Storage/KeychainStore.h"
#include "Storage/ServiceEndpoints.h"
#include "Storage/SettingsFile.h"

// Assembles the controller in dependency order, then answers questions about its current state.
// The session is built early because the capabilities made after it share its status message and
// phase; they learn about each other through callbacks that look at the store when called, so a
// callback may name a member that is built later. Cloud availability, the cloud client and the
// titles are computed on each read from the settings, the saved keys, the account and the session
// phase. Background work started through the store goes through spawnOwn, which lets the
// destructor cancel and join it.
Q_LOGGING_CATEGORY(lifecycleLog, "Lifecycle")

namespace zindle {

// Members are initialized in the order the header declares them, whatever the order of this list.
// The session, the commands and the speed checks come before services_, so they take their
// services from the parameter; once it has been moved from, only services_ may be used. Moving a
// declaration in the header can therefore make a factory dereference a null pointer.
AppStore::AppStore(Services services)
    : inserter_(std::make_unique<TextInserter>(TextInserter::Services{*services.desktop.accessibility,
          *services.desktop.apps, *services.desktop.clipboard, *services.desktop.pasteKeys})),
      audio_(std::make_unique<AudioCapture>(*services.desktop.microphone)),
      soundCues_(std::make_unique<SoundCues>(*services.desktop.sound)),
      waveform_(std::make_unique<WaveformSignal>()),
      session_(makeSession(services)),
      commands_(std::make_unique<CommandRouting>(this,
          CommandRouting::Services{.settings = services.settings,
              .apps = *services.desktop.apps,
              .account = services.account,
              .commands = services.commands,
              .showSection = [this](const QString& page) { showSection(page); }})),
      speedChecks_(makeSpeedChecks(services.settings)),
      services_(std::move(services)),
      keys_(makeKeys()),
      library_(makeLibrary()),
      projects_(makeProjects()),
      transforms_(makeTransforms()),
      onboarding_(makeOnboarding()),
      localModels_(makeLocalModels())
{
    hotkey_ = std::make_unique<HotkeyController>(*services_.desktop.keyboard);
    // Must precede the join below, which dereferences comparison_.
    comparison_ = makeComparisonEntry();
    // Closes the circle: the capabilities needed the session's state to be built, and the session
    // needs the capabilities to work. It gets them only here, once every pointer dereferenced in
    // this call is set.
    session_->join({.app = *this,
        .keys = *keys_,
        .notes = *library_,
        .lab = *comparison_,
        .commands = *commands_,
        .onboarding = *onboarding_,
        .models = *localModels_});
    // The stored settings are read before the mode is remembered and before observation starts, so
    // previousMode_ begins with the mode in force after reading rather than with a default.
    readSettings();
    previousMode_ = mode;
    observeSettings();
}

AppStore::~AppStore()
{
    // The store's own tasks hold the store and unwind through it, so they end before its members go.
    ownTasks_.cancelAndJoin();
}

// Takes the services as a parameter because services_ is not constructed yet. The settings handed
// over belong to the AppShared base, which is complete before any member is built.
std::unique_ptr<DictationSession> AppStore::makeSession(const Services& services)
{
    return std::make_unique<DictationSession>(DictationSession::Services{.desktop = services.desktop,
                                                  .settingsFile = services.settings,
                                                  .account = services.account,
                                                  .local = services.local,
                                                  .inserter = *inserter_,
                                                  .audio = *audio_,
                                                  .cues = *soundCues_,
                                                  .waveform = *waveform_},
        DictationSession::Settings{.mode = mode,
            .automaticOfflineFallback = automaticOfflineFallback,
            .cleanupEnabled = cleanupEnabled,
            .historyEnabled = historyEnabled,
            .veraZoduCommandsEnabled = veraZoduCommandsEnabled,
            .preferences = preferences,
            .soundEnabled = soundEnabled,
            .soundVolume = soundVolume,
            .britishEnglish = britishEnglish,
            .speechModel = speechModel,
            .streamingEnabled = streamingEnabled,
            .streamingProvider = streamingProvider,
            .openAIModel = openAIModel});
}

std::unique_ptr<ProviderKeys> AppStore::makeKeys()
{
    // The projects do not exist yet at this point, so the summarizing callback must not be called
    // while ProviderKeys is being constructed. The spawn callback drops the returned handle; the
    // task is still joined at the end because ownTasks_ keeps one too.
    return std::make_unique<ProviderKeys>(ProviderKeys::Services{.keychain = services_.keychain,
        .settings = services_.settings,
        .message = sessionState().message,
        .streamingProvider = streamingProvider,
        .streamingEnabled = streamingEnabled,
        .dictationRuns = [this] { return isActive(sessionState().phase); },
        .summarizing = [this] { return projects_->summarizing.get(); },
        .speedCheckRuns = [this] { return speedChecks_->checkingStreaming.get(); },
        .spawn = [this](Task<void> task) { spawnOwn(std::move(task)); }});
}

std::unique_ptr<NotesLibrary> AppStore::makeLibrary()
{
    // Dereferences keys_ and inserter_ at once, so both must be built first. The projects and the
    // transforms are reached only through callbacks, since they are made after the library and the
    // projects in turn need it.
    return std::make_unique<NotesLibrary>(NotesLibrary::Services{.desktop = services_.desktop,
        .keychain = services_.keychain,
        .keys = *keys_,
        .inserter = *inserter_,
        .path = services_.historyPath,
        .writeFile = services_.writeNotes,
        .message = sessionState().message,
        .recentDictations = sessionState().recentDictations,
        .lastTranscript = sessionState().lastTranscript,
        .dictationRuns = [this] { return isActive(sessionState().phase); },
        .summarizing = [this] { return projects_->summarizing.get(); },
        .transformRuns = [this] { return transforms_->transformBusy.get(); },
        .spawn = [this](Task<void> task) { return spawnOwn(std::move(task)); }});
}

std::unique_ptr<NoteProjects> AppStore::makeProjects()
{
    // Needs the finished library. The rewrite route can be handed over already, although one of
    // its callbacks reads localModels_, which is made last: nothing in the route may be called
    // until construction is over.
    return std::make_unique<NoteProjects>(NoteProjects::Services{.library = *library_,
        .rewrite = rewriteRoute(),
        .message = sessionState().message,
        .historyEnabled = historyEnabled,
        .dictationRuns = [this] { return isActive(sessionState().phase); },
        .showProjects = [this] { showSection(QStringLiteral("Projects")); },
        .spawn = [this](Task<void> task) { spawnOwn(std::move(task)); }});
}

std::unique_ptr<Transforms> AppStore::makeTransforms()
{
    // Reads library_->insertionBusy directly instead of through a callback, which is why the
    // library has to exist before the transforms.
    return std::make_unique<Transforms>(Transforms::Services{.inserter = *inserter_,
        .apps = *services_.desktop.apps,
        .rewrite = rewriteRoute(),
        .preferences = preferences,
        .message = sessionState().message,
        .section = section,
        .showWindow = [this] { showWindow(); },
        .insertionBusy = library_->insertionBusy,
        .dictationRuns = [this] { return isActive(sessionState().phase); },
        .spawn = [this](Task<void> task) { spawnOwn(std::move(task)); }});
}

std::unique_ptr<Onboarding> AppStore::makeOnboarding()
{
    return std::make_unique<Onboarding>(Onboarding::Services{.message = sessionState().message,
        .cancelPractice =
            [this] {
                // Both conditions matter: an ordinary dictation that is running is left alone, and
                // a practice that has already ended is not cancelled again.
                if (session_->fields().onboardingPractice && isActive(sessionState().phase))
                    session_->cancel();
            },
        .refreshPermissions = [this] { refreshPermissions(); }});
}

std::unique_ptr<LocalModelsState> AppStore::makeLocalModels()
{
    return std::make_unique<LocalModelsState>(LocalModelsState::Services{.local = services_.local,
        .message = sessionState().message,
        .cleanupEnabled = cleanupEnabled,
        .dictationRuns = [this] { return isActive(sessionState().phase); },
        .spawn = [this](Task<void> task) { return spawnOwn(std::move(task)); }});
}

SessionState& AppStore::sessionState() const
{
    // Valid only once session_ is set, so makeSession must not use it. The method is const yet
    // gives out mutable state, because a const unique_ptr does not make the object it points to
    // const.
    return session_->state();
}

bool AppStore::keyringAway() const
{
    // Either one waiting is enough: the keys and the notes are picked up separately, so one may be
    // ready before the other.
    return keys_->keyringAway() || library_->waitsForKeyring();
}

void AppStore::readNetworkPath()
{
    // Until monitoring is on, networkPathOffline keeps the value it has and the system is not
    // asked.
    if (networkMonitoring_)
        networkPathOffline = !services_.desktop.system->networkAvailable();
}

bool AppStore::busy() const
{
    // Covers work outside the dictation itself. The session phase is not part of it, so a caller
    // that must also stay clear of a running dictation checks the phase separately.
    return projects_->summarizing || transforms_->transformBusy || library_->insertionBusy ||
        speedChecks_->checkingStreaming;
}

void AppStore::showSection(const QString& page)
{
    // The page is set before the window is brought back, so the window comes up on the right
    // section. With no window installed, the section still changes.
    section = page;
    showWindow();
}

std::unique_ptr<ComparisonEntry> AppStore::makeComparisonEntry()
{
    return std::make_unique<ComparisonEntry>(ComparisonEntry::Services{
        .inserter = *inserter_,
        .settings = {.britishEnglish = britishEnglish,
            .preferences = preferences,
            .mode = mode,
            .automaticOfflineFallback = automaticOfflineFallback,
            .cleanupModel = cleanupModel},
        .phase = sessionState().phase,
        .message = sessionState().message,
        // An install and a keyring request hold the lab too.
        .busy = [this] { return localModels_->installing || keys_->credentialsBusy || busy(); },
        .vocabulary = [this] { return effectiveVocabulary(); },
        .chooseFile = chooseFile,
        .makeComparison = services_.makeComparison,
        .keys =
            [this] {
                // Collected anew at each call, so a key saved or removed after launch counts
                // without rebuilding the entry.
                return ComparisonEntry::Keys{.openRouter = keys_->openRouter(),
                    .openAI = keys_->openAI(),
                    .elevenLabs = keys_->elevenLabs(),
                    .deepgram = keys_->deepgram()};
            },
        .sampleFile = [this](const QString& name) { return sampleFile(name); },
        .spawn = [this](Task<void> task) { return spawnOwn(std::move(task)); },
    });
}

// Takes the settings file as a parameter because services_ does not exist yet, and dereferences
// session_, which therefore has to be made first.
std::unique_ptr<SpeedChecks> AppStore::makeSpeedChecks(SettingsFile& settings)
{
    // Made before the store's other members, after the session: each of these is called only once the store is built.
    return std::make_unique<SpeedChecks>(SpeedChecks::Services{
        .view = {.britishEnglish = britishEnglish,
            .preferences = preferences,
            .speechModel = speechModel,
            .cleanupModel = cleanupModel,
            .streamingEnabled = streamingEnabled,
            .streamingProvider = streamingProvider,
            .openAIModel = openAIModel},
        .settings = settings,
        .phase = session_->state().phase,
        .message = session_->state().message,
        .vocabulary = [this] { return effectiveVocabulary(); },
        .streamingKey = [this] { return keys_->activeStreamingKey(); },
        .holdCheck = [this](Spawned<void> check) { session_->holdCheck(std::move(check)); },
        .holdSpeech = [this](std::shared_ptr<StreamingSpeech> live) { session_->holdCheckSpeech(std::move(live)); },
        .releaseSpeech = [this](const std::shared_ptr<StreamingSpeech>& live) { session_->releaseCheckSpeech(live); },
        .cleanupKey = [this] { return keys_->openRouter(); },
        .sampleFile = [this](const QString& name) { return sampleFile(name); },
        .temporaryFolder = [this] { return temporaryFolder(); },
        .spawn = [this](Task<void> task) { return spawnOwn(std::move(task)); },
    });
}

void AppStore::prepareToQuit()
{
    // The session ends first, because whatever it still changes on the way out must come before
    // the waits for writes below. Waiting for the files earlier could miss a write that ending the
    // session causes.
    session_->endForQuit();
    inserter_->warmupScheduler().cancelAll();
    inserter_->finishPendingPaste();
    library_->finishWrites();
    // Ending the session may have changed a setting.
    services_.settings.finishWrites();
}

void AppStore::showWindow()
{
    // Calling an empty std::function throws, and this one stays empty until the window installs
    // it.
    if (reopenWindow)
        reopenWindow();
}

Spawned<void> AppStore::spawnOwn(Task<void> task)
{
    // The lambda captures nothing and gets the store and the task as parameters. Parameters are
    // moved into the coroutine's frame and live as long as it does, whereas captures would belong
    // to the temporary lambda object and be gone when the task resumes.
    Spawned<void> own = spawn([](QPointer<AppStore> store, Task<void> task) -> Task<void> {
        // Checked once, when the task gets its first turn: if the store has gone by then, the work
        // is never started. Work already under way relies on the destructor's join instead.
        if (store)
            co_await std::move(task);
    }(QPointer<AppStore>(this), std::move(task)));
    // The store keeps its own handle besides the one returned, so callers may ignore theirs
    // without the task escaping the join.
    ownTasks_.keep(own);
    return own;
}

QString AppStore::streamingProviderName() const
{
    return findStreamingProvider(streamingProvider.get()).name;
}

RewriteRoute AppStore::rewriteRoute()
{
    // Callbacks instead of values, so a rewrite follows the mode, installed models and keys of the
    // moment it runs. If the user switches mode between two rewrites, the second takes the new
    // route.
    return {.local = services_.local,
        .mode = [this] { return nextDictationMode(); },
        .cleanupInstalled = [this] { return localModels_->cleanupInstalled.get(); },
        .cloud = [this] { return customerCloudProvider(); }};
}

void AppStore::previewSound(CueTone tone)
{
    // A cue played during an active session could be mistaken for the session's own and reach the
    // open microphone.
    if (isActive(sessionState().phase))
        return;
    soundCues_->play(tone, float(soundVolume.get()));
}

bool AppStore::cloudAvailable() const
{
    // A saved key of the user's own takes precedence over the account. With that key saved,
    // streaming on and no key for the streaming provider, the answer is false even when the user
    // is signed in.
    if (keys_->keySaved)
        return streamingEnabled ? keys_->activeStreamingKeySaved() : true;
    return services_.account.signedIn();
}

bool AppStore::cloudCleanupAvailable() const
{
    // Streaming keys play no part in cleanup. In the case of a saved key with a missing streaming
    // key, this is true while cloudAvailable is false.
    return keys_->keySaved || services_.account.signedIn();
}

std::optional<CloudProvider> AppStore::customerCloudProvider() const
{
    if (keys_->keySaved) {
        // The key can be marked as saved while its value is not at hand. The result is then empty
        // instead of falling back to the account, so callers must handle an empty result even when
        // cloudAvailable is true.
        if (!keys_->openRouter())
            return std::nullopt;
        // Built from the current models and endpoint at every call; a client obtained earlier does
        // not stand for later settings.
        return CloudProvider::ownKey(
            *keys_->openRouter(), speechModel, cleanupModel, ServiceEndpoints::read(services_.settings).openRouter);
    }
    if (!services_.account.signedIn())
        return std::nullopt;
    return CloudProvider::managedBy(services_.account.cloudBackend());
}

std::optional<QString> AppStore::missingForDictation() const
{
    // The automatic route begins every dictation on this computer.
    if (nextDictationMode() == ProcessingMode::local) {
        // On the local route only the models count: no key or sign-in is asked for, and having one
        // does not make up for missing models.
        if (localModels_->modelsInstalled)
            return std::nullopt;
        return QStringLiteral("Download the local models to start dictating.");
    }
    if (cloudAvailable())
        return std::nullopt;
    // With a saved key, cloudAvailable fails in just one way: streaming is on and its provider's
    // key is missing. So that is the message to give.
    if (keys_->keySaved)
        return keys_->streamingKeyMissing();
    // Signing in is suggested only when the account has a cloud backend; otherwise the user's own
    // key is the way in.
    return services_.account.cloudBackend() ? QStringLiteral("Sign in to use cloud dictation.")
                                            : QStringLiteral("Save your OpenRouter API key first.");
}

QString AppStore::effectiveVocabulary() const
{
    return preferences->cleanupVocabulary(vocabulary.get());
}

QString AppStore::statusTitle() const
{
    // What is missing replaces the title only while idle. For example, idle on the local route
    // without models shows the download request, but once the phase is recording the title is that
    // of the session.
    if (sessionState().phase.get() == SessionPhase::idle)
        return missingForDictation().value_or(sessionTitle());
    return sessionTitle();
}

QString AppStore::sessionTitle() const
{
    // Changes the wording of the phases from recording to complete. In the cleaning phase a
    // command reads "Running your command" and a dictation "Tidying your words"; the remaining
    // phases share one title.
    const bool command = sessionState().sessionIsDeviceAction;
    switch (sessionState().phase.get()) {
    case SessionPhase::idle:
        return QStringLiteral("Ready when you are");
    case SessionPhase::preparing:
        return QStringLiteral("Opening microphone");
    case SessionPhase::recording:
        return command ? QStringLiteral("Listening for a command") : QStringLiteral("Listening");
    case SessionPhase::transcribing:
        return command ? QStringLiteral("Understanding your command") : QStringLiteral("Transcribing");
    case SessionPhase::cleaning:
        return command ? QStringLiteral("Running your command") : QStringLiteral("Tidying your words");
    case SessionPhase::complete:
        return command ? QStringLiteral("Command complete") : QStringLiteral("Text inserted");
    case SessionPhase::recovery:
        return QStringLiteral("Your text is ready");
    case SessionPhase::failed:
        return QStringLiteral("Let's try again");
    }
    // The switch has no default, so a compiler can warn when a new phase lacks a title. A value
    // outside the enumeration ends here with an empty string.
    return {};
}

} // namespace zindle
