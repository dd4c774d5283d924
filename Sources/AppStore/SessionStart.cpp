// Starting a dictation: the guards in their fixed order, the session's fields, and the recording task, which
// captures the destination while the microphone opens. A release or a second press while the destination is still
// being captured finds the phase preparing, which cancels or ignores it.

#include "AppStore/AppStore.h"

#include "AppStore/AccountLink.h"
#include "AppStore/HubLink.h"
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

void AppStore::beginFromHotkey(bool deviceAction)
{
    const std::optional<QUuid> before = sessionID_;
    ModelComparison* lab = comparison();
    if (lab && lab->recording) {
        begin({.deviceAction = deviceAction});
        hotkeyOwnsComparison_ = false;
    } else {
        const bool wasProcessing = lab && lab->processing;
        begin({.deviceAction = deviceAction});
        // The press started a lab recording from the comparison page: its release finishes that recording.
        const bool labStarting = comparisonStart_ && !comparisonStart_.isDone();
        hotkeyOwnsComparison_ = lab && !wasProcessing && (lab->recording || labStarting);
    }
    hotkeySessionID_ = sessionID_ != before ? sessionID_ : std::nullopt;
}

bool AppStore::refusesToBegin()
{
    if (credentialsBusy) {
        message = QStringLiteral("Finish the keyring unlock request before dictating.");
        return true;
    }
    if (isActive(phase))
        return true;
    if (installing || summarizing || transformBusy || insertionBusy || checkingStreaming)
        return true;
    // Started on a later turn, and only while the store and its inserter still exist.
    spawnOwn([](TextInserter* inserter) -> Task<void> { co_await inserter->warmAccessibility(std::nullopt); }(
                                            inserter_.get()));
    if (!services_.desktop.microphone->hasInput()) {
        message = QStringLiteral("Allow the microphone from Zindle's Overview before dictating.");
        return true;
    }
    return false;
}

bool AppStore::refusesPractice()
{
    // The own-key road practises with the user's keys; without them the backend's preview serves the practice.
    const bool cloudReady = keySaved ? cloudAvailable() : services_.account.onboardingCloudReady();
    if (networkPathOffline || !cloudReady) {
        message = QStringLiteral("Connect to the internet to try cloud dictation, or choose your setup.");
        return true;
    }
    if (onboardingLesson.get() == OnboardingLesson::selection && onboardingSelection->isEmpty()) {
        message = QStringLiteral("Highlight the sample message first, then dictate your edit.");
        return true;
    }
    return false;
}

Task<bool> AppStore::refusesPasswordField(QUuid id)
{
    const bool secure = co_await inserter_->passwordFieldFocused();
    if (!secure || !valid(id, co_await currentStopToken()))
        co_return false;
    cancel();
    message = QStringLiteral("Dictation is disabled in password fields.");
    co_return true;
}

bool AppStore::refusesRoute(ProcessingMode sessionMode, bool practice)
{
    if (sessionMode == ProcessingMode::local && !modelsInstalled) {
        section = QStringLiteral("Processing");
        message = networkOffline() && mode.get() == ProcessingMode::api
            ? QStringLiteral(
                  "You're offline. Download the local models while online to enable automatic offline dictation.")
            : QStringLiteral("Download the local models to start dictating.");
        showWindow();
        return true;
    }
    sessionCloud_.reset();
    sessionAutomaticRouting_ = !practice && automaticOfflineFallback && mode.get() == ProcessingMode::api &&
        modelsInstalled && cleanupInstalled;
    if (sessionAutomaticRouting_)
        sessionCloud_ = customerCloudProvider();
    if (sessionMode != ProcessingMode::api)
        return false;
    if (!keySaved) {
        // A practice on this road goes through the backend's preview, which needs no cloud client.
        if (practice)
            return false;
        sessionCloud_ = customerCloudProvider();
        if (!sessionCloud_) {
            section = QStringLiteral("Account");
            message = QStringLiteral("Sign in to use cloud dictation.");
            showWindow();
            return true;
        }
        return false;
    }
    if (streamingEnabled && activeStreamingKey().value_or(QString()).isEmpty()) {
        section = QStringLiteral("Processing");
        message = streamingKeyMissing();
        showWindow();
        return true;
    }
    if (cachedAPIKey_ && !cachedAPIKey_->isEmpty()) {
        sessionCloud_ = customerCloudProvider();
        return false;
    }
    // Streaming speech needs no cleanup key: the words then arrive without a cloud cleanup.
    if (streamingEnabled)
        return false;
    section = QStringLiteral("Processing");
    message = apiKeyLocked ? QStringLiteral("Your OpenRouter key is saved but locked. Unlock it in Processing.")
                           : QStringLiteral("Save your OpenRouter API key first.");
    showWindow();
    return true;
}

void AppStore::begin(BeginOptions options)
{
    if (options.deviceAction)
        return;
    // While onboarding is open, only its practice may dictate, and only with the app in front.
    if (onboardingActive_ && (!onboardingPracticeEnabled_ || !applicationActive()))
        return;
    if (!onboardingActive_ && section.get() == u"A/B test" && applicationActive()) {
        startComparison(std::nullopt);
        return;
    }
    if (const ModelComparison* lab = comparison(); lab && lab->busy())
        return;
    if (refusesToBegin())
        return;
    // The path monitor's news may still be on its way: the session starts from the path as it is now.
    if (networkMonitoring_)
        networkPathOffline = !services_.desktop.system->networkAvailable();
    const bool practice = onboardingActive_ && onboardingPracticeEnabled_;
    if (practice && refusesPractice())
        return;
    // A practice is a cloud dictation whatever the route chosen.
    const ProcessingMode sessionMode = practice ? ProcessingMode::api : nextDictationMode();
    if (refusesRoute(sessionMode, practice))
        return;

    earlyCleanup_->cancel();
    earlyCleanup_ = std::make_shared<EarlyCloudCleanup>();
    endLiveSpeech();
    const QUuid id = QUuid::createUuid();
    sessionID_ = id;
    sessionIsDeviceAction = false;
    commandContext_ = {};
    sessionQarvEnabled_ = veraZoduCommandsEnabled;
    sessionTone_ = dictationTone;
    sessionOnboardingPractice_ = practice;
    sessionHostedPreview_ = practice && !keySaved;
    sessionLesson_ = onboardingLesson;
    target_.reset();
    sessionSelectedText_.reset();
    if (practice) {
        onboardingPracticeText = QString();
        onboardingPracticeRawText = QString();
        onboardingPracticeSucceeded = false;
        // The practice edits the lesson's sample message, not a field of another app.
        if (sessionLesson_ == OnboardingLesson::selection)
            sessionSelectedText_ = onboardingSelection.get();
    }
    handsFreeRecording = options.handsFree;
    sessionScratchpad_ = options.scratchpadOnly;
    sessionPreferences_ = preferences;
    sessionBundleID_.clear();
    sessionMode_ = sessionMode;
    residencyChanged();
    services_.account.capture(QStringLiteral("dictation_started"), {.route = rawValue(sessionMode)});
    sessionAutoFallback_ = !practice && automaticOfflineFallback && mode.get() == ProcessingMode::api &&
        modelsInstalled && cleanupInstalled;
    sessionCleanup_ = practice || cleanupEnabled;
    sessionHistory_ = historyEnabled;
    sessionCleanupOptions_ = sessionSettings();
    sessionPrompt_.clear();
    sessionLocalPrompt_.clear();
    overlayNotice = std::nullopt;
    phase = SessionPhase::preparing;
    residencyChanged();
    if (sessionAutomaticRouting_)
        message = QStringLiteral("Listening locally. More involved cleanup can use the cloud.");
    else if (sessionMode == ProcessingMode::local && mode.get() == ProcessingMode::api)
        message = QStringLiteral("Offline \u2014 using local models for this recording.");
    else
        message = QString();
    elapsed = 0;
    qCInfo(lifecycleLog, "Dictation route: %s, auto: %s, path offline: %s", qUtf8Printable(rawValue(sessionMode)),
        sessionAutoFallback_ ? "true" : "false", networkPathOffline ? "true" : "false");
    waveform_->clear();
    if (hub_)
        hub_->show();
    operation_ = spawnOwn(record(id));
}

bool AppStore::applicationActive() const
{
    const std::optional<RunningApp> front = services_.desktop.apps->frontmost();
    return front && front->pid == QCoreApplication::applicationPid();
}

void AppStore::showWindow()
{
    if (reopenWindow)
        reopenWindow();
}

} // namespace zindle
