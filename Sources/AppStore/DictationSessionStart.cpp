// Starting a dictation: the guards in their fixed order, the session's fields, and the recording task, which
// captures the destination while the microphone opens. A release or a second press while the destination is still
// being captured finds the phase preparing, which cancels or ignores it.

#include "AppStore/DictationSession.h"

#include "AppStore/AccountLink.h"
#include "AppStore/HubLink.h"
#include "AppStore/LifecycleLog.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/Onboarding.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Comparison/ModelComparison.h"
#include "Feedback/WaveformSignal.h"
#include "Input/AudioCapture.h"
#include "Insertion/TextInserter.h"
#include "Platform/Desktop.h"
#include "Platform/Microphone.h"
#include "Platform/RunningApps.h"
#include "Platform/SystemEvents.h"
#include "Support/Async/Clock.h"

#include <QCoreApplication>
#include <QPointer>

namespace zindle {

void DictationSession::beginFromHotkey(bool deviceAction)
{
    const std::optional<QUuid> before = id_;
    ModelComparison* lab = peers_->lab.comparison();
    if (lab && lab->recording) {
        begin({.deviceAction = deviceAction});
        hotkeyOwnsComparison_ = false;
    } else {
        const bool wasProcessing = lab && lab->processing;
        begin({.deviceAction = deviceAction});
        // The press started a lab recording from the comparison page: its release finishes that recording.
        const bool labStarting = peers_->lab.starting();
        hotkeyOwnsComparison_ = lab && !wasProcessing && (lab->recording || labStarting);
    }
    hotkeyID_ = id_ != before ? id_ : std::nullopt;
}

bool DictationSession::refusesToBegin()
{
    if (peers_->keys.keyringBusy()) {
        state_.message = QStringLiteral("Finish the keyring unlock request before dictating.");
        return true;
    }
    if (isActive(state_.phase))
        return true;
    if (peers_->models.installing || peers_->app.busy())
        return true;
    // Started on a later turn, and only while the store and its inserter still exist.
    spawn([](TextInserter* inserter) -> Task<void> { co_await inserter->warmAccessibility(std::nullopt); }(
                                         &services_.inserter));
    // The microphone counts as allowed when the sound system has one; without it, it says which is missing.
    if (const QString missing = services_.desktop.microphone->unavailableReason(); !missing.isEmpty()) {
        peers_->app.microphoneFound(false);
        state_.message = missing;
        return true;
    }
    return false;
}

bool DictationSession::refusesPractice()
{
    // The own-key road practises with the user's keys; without them the backend's preview serves the practice.
    const bool cloudReady =
        peers_->keys.ownKeySaved() ? peers_->app.cloudAvailable() : services_.account.onboardingCloudReady();
    if (peers_->app.pathOffline() || !cloudReady) {
        state_.message = QStringLiteral("Connect to the internet to try cloud dictation, or choose your setup.");
        return true;
    }
    if (peers_->onboarding.lesson.get() == OnboardingLesson::selection && peers_->onboarding.selection->isEmpty()) {
        state_.message = QStringLiteral("Highlight the sample message first, then dictate your edit.");
        return true;
    }
    return false;
}

Task<bool> DictationSession::refusesPasswordField(QUuid id)
{
    const bool secure = co_await services_.inserter.passwordFieldFocused();
    if (!secure || !valid(id, co_await currentStopToken()))
        co_return false;
    cancel();
    state_.message = QStringLiteral("Dictation is disabled in password fields.");
    co_return true;
}

bool DictationSession::refusesRoute(ProcessingMode sessionMode, bool practice)
{
    if (sessionMode == ProcessingMode::local && !peers_->models.modelsInstalled) {
        state_.message = peers_->app.networkOffline() && settings_.mode.get() == ProcessingMode::api
            ? QStringLiteral(
                  "You're offline. Download the local models while online to enable automatic offline dictation.")
            : QStringLiteral("Download the local models to start dictating.");
        peers_->app.showSection(QStringLiteral("Processing"));
        return true;
    }
    fields_.cloud.reset();
    fields_.automaticRouting = !practice && settings_.automaticOfflineFallback &&
        settings_.mode.get() == ProcessingMode::api && peers_->models.modelsInstalled &&
        peers_->models.cleanupInstalled;
    if (fields_.automaticRouting)
        fields_.cloud = peers_->app.customerCloudProvider();
    if (sessionMode != ProcessingMode::api)
        return false;
    if (!peers_->keys.ownKeySaved()) {
        // A practice on this road goes through the backend's preview, which needs no cloud client.
        if (practice)
            return false;
        fields_.cloud = peers_->app.customerCloudProvider();
        if (!fields_.cloud) {
            // The keys and the signed-in session both live in the keyring.
            state_.message = keyringAway()
                ? QStringLiteral("Cloud dictation needs your saved keys, and the keyring is not available. Dictate on "
                                 "this computer until it returns.")
                : QStringLiteral("Sign in to use cloud dictation.");
            peers_->app.showSection(keyringAway() ? QStringLiteral("Processing") : QStringLiteral("Account"));
            return true;
        }
        return false;
    }
    if (settings_.streamingEnabled && peers_->keys.streamingKey().value_or(QString()).isEmpty()) {
        state_.message = peers_->keys.streamingKeyMissing();
        peers_->app.showSection(QStringLiteral("Processing"));
        return true;
    }
    if (peers_->keys.ownKeyUnlocked()) {
        fields_.cloud = peers_->app.customerCloudProvider();
        return false;
    }
    // Streaming speech needs no cleanup key: the words then arrive without a cloud cleanup.
    if (settings_.streamingEnabled)
        return false;
    state_.message = peers_->keys.ownKeyLocked()
        ? QStringLiteral("Your OpenRouter key is saved but locked. Unlock it in Processing.")
        : QStringLiteral("Save your OpenRouter API key first.");
    peers_->app.showSection(QStringLiteral("Processing"));
    return true;
}

void DictationSession::startFields(QUuid id, ProcessingMode sessionMode, bool practice, BeginOptions options)
{
    id_ = id;
    state_.sessionIsDeviceAction = false;
    commandContext_ = {};
    fields_.qarvEnabled = settings_.veraZoduCommandsEnabled;
    fields_.tone = state_.dictationTone;
    fields_.onboardingPractice = practice;
    fields_.hostedPreview = practice && !peers_->keys.ownKeySaved();
    fields_.lesson = peers_->onboarding.lesson;
    target_.reset();
    fields_.selectedText.reset();
    if (practice) {
        peers_->onboarding.practiceText = QString();
        peers_->onboarding.practiceRawText = QString();
        peers_->onboarding.practiceSucceeded = false;
        // The practice edits the lesson's sample message, not a field of another app.
        if (fields_.lesson == OnboardingLesson::selection)
            fields_.selectedText = peers_->onboarding.selection.get();
    }
    state_.handsFreeRecording = options.handsFree;
    fields_.scratchpad = options.scratchpadOnly;
    fields_.preferences = settings_.preferences;
    fields_.bundleID.clear();
    fields_.mode = sessionMode;
    peers_->app.residencyChanged();
    services_.account.capture(QStringLiteral("dictation_started"), {.route = rawValue(sessionMode)});
    fields_.autoFallback = !practice && settings_.automaticOfflineFallback &&
        settings_.mode.get() == ProcessingMode::api && peers_->models.modelsInstalled &&
        peers_->models.cleanupInstalled;
    fields_.cleanup = practice || settings_.cleanupEnabled;
    fields_.history = settings_.historyEnabled;
    fields_.cleanupOptions = sessionSettings();
    fields_.prompt.clear();
    fields_.localPrompt.clear();
}

void DictationSession::begin(BeginOptions options)
{
    if (options.deviceAction)
        return;
    // While onboarding is open, only its practice may dictate, and only with the app in front.
    if (peers_->onboarding.active() && (!peers_->onboarding.practiceEnabled() || !applicationActive()))
        return;
    if (!peers_->onboarding.active() && peers_->app.comparisonShown() && applicationActive()) {
        peers_->lab.startRecording();
        return;
    }
    if (const ModelComparison* lab = peers_->lab.comparison(); lab && lab->busy())
        return;
    if (refusesToBegin())
        return;
    // The path monitor's news may still be on its way: the session starts from the path as it is now.
    peers_->app.readNetworkPath();
    const bool practice = peers_->onboarding.active() && peers_->onboarding.practiceEnabled();
    if (practice && refusesPractice())
        return;
    // A practice is a cloud dictation whatever the route chosen.
    const ProcessingMode sessionMode = practice ? ProcessingMode::api : peers_->app.nextDictationMode();
    if (refusesRoute(sessionMode, practice))
        return;

    earlyCleanup_->cancel();
    earlyCleanup_ = std::make_shared<EarlyCloudCleanup>();
    endLiveSpeech();
    const QUuid id = QUuid::createUuid();
    startFields(id, sessionMode, practice, options);
    state_.overlayNotice = std::nullopt;
    state_.phase = SessionPhase::preparing;
    peers_->app.residencyChanged();
    if (fields_.automaticRouting)
        state_.message = QStringLiteral("Listening locally. More involved cleanup can use the cloud.");
    else if (sessionMode == ProcessingMode::local && settings_.mode.get() == ProcessingMode::api)
        state_.message = QStringLiteral("Offline \u2014 using local models for this recording.");
    else
        state_.message = QString();
    state_.elapsed = 0;
    qCInfo(lifecycleLog, "Dictation route: %s, auto: %s, path offline: %s", qUtf8Printable(rawValue(sessionMode)),
        fields_.autoFallback ? "true" : "false", peers_->app.pathOffline() ? "true" : "false");
    services_.waveform.clear();
    if (hub_)
        hub_->show();
    operation_ = spawn(record(id));
}

bool DictationSession::applicationActive() const
{
    const std::optional<RunningApp> front = services_.desktop.apps->frontmost();
    return front && front->pid == QCoreApplication::applicationPid();
}

} // namespace zindle
