// Starting a dictation: the guards in their fixed order, the session's fields, and the recording task, which
// captures the destination while the microphone opens. A release or a second press while the destination is still
// being captured finds the phase preparing, which cancels or ignores it.

#include "AppStore/DictationSession.h"

#include "AppStore/AccountLink.h"
#include "AppStore/AppStore.h"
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

void DictationSession::beginFromHotkey(bool deviceAction)
{
    const std::optional<QUuid> before = id_;
    ModelComparison* lab = store_.comparison();
    if (lab && lab->recording) {
        begin({.deviceAction = deviceAction});
        hotkeyOwnsComparison_ = false;
    } else {
        const bool wasProcessing = lab && lab->processing;
        begin({.deviceAction = deviceAction});
        // The press started a lab recording from the comparison page: its release finishes that recording.
        const bool labStarting = host_.comparisonStarting();
        hotkeyOwnsComparison_ = lab && !wasProcessing && (lab->recording || labStarting);
    }
    hotkeyID_ = id_ != before ? id_ : std::nullopt;
}

bool DictationSession::refusesToBegin()
{
    if (store_.credentialsBusy) {
        store_.message = QStringLiteral("Finish the keyring unlock request before dictating.");
        return true;
    }
    if (isActive(store_.phase))
        return true;
    if (store_.installing || store_.summarizing || store_.transformBusy || store_.insertionBusy ||
        store_.checkingStreaming)
        return true;
    // Started on a later turn, and only while the store and its inserter still exist.
    spawn([](TextInserter* inserter) -> Task<void> { co_await inserter->warmAccessibility(std::nullopt); }(
                                         &services_.inserter));
    // The microphone counts as allowed when the sound system has one; without it, it says which is missing.
    if (const QString missing = services_.desktop.microphone->unavailableReason(); !missing.isEmpty()) {
        store_.microphoneAllowed = false;
        store_.message = missing;
        return true;
    }
    return false;
}

bool DictationSession::refusesPractice()
{
    // The own-key road practises with the user's keys; without them the backend's preview serves the practice.
    const bool cloudReady = store_.keySaved ? store_.cloudAvailable() : services_.account.onboardingCloudReady();
    if (store_.networkPathOffline || !cloudReady) {
        store_.message = QStringLiteral("Connect to the internet to try cloud dictation, or choose your setup.");
        return true;
    }
    if (store_.onboardingLesson.get() == OnboardingLesson::selection && store_.onboardingSelection->isEmpty()) {
        store_.message = QStringLiteral("Highlight the sample message first, then dictate your edit.");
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
    store_.message = QStringLiteral("Dictation is disabled in password fields.");
    co_return true;
}

bool DictationSession::refusesRoute(ProcessingMode sessionMode, bool practice)
{
    if (sessionMode == ProcessingMode::local && !store_.modelsInstalled) {
        store_.section = QStringLiteral("Processing");
        store_.message = store_.networkOffline() && store_.mode.get() == ProcessingMode::api
            ? QStringLiteral(
                  "You're offline. Download the local models while online to enable automatic offline dictation.")
            : QStringLiteral("Download the local models to start dictating.");
        store_.showWindow();
        return true;
    }
    fields_.cloud.reset();
    fields_.automaticRouting = !practice && store_.automaticOfflineFallback &&
        store_.mode.get() == ProcessingMode::api && store_.modelsInstalled && store_.cleanupInstalled;
    if (fields_.automaticRouting)
        fields_.cloud = store_.customerCloudProvider();
    if (sessionMode != ProcessingMode::api)
        return false;
    if (!store_.keySaved) {
        // A practice on this road goes through the backend's preview, which needs no cloud client.
        if (practice)
            return false;
        fields_.cloud = store_.customerCloudProvider();
        if (!fields_.cloud) {
            // The keys and the signed-in session both live in the keyring.
            store_.section = store_.keyringAway() ? QStringLiteral("Processing") : QStringLiteral("Account");
            store_.message = store_.keyringAway()
                ? QStringLiteral("Cloud dictation needs your saved keys, and the keyring is not available. Dictate on "
                                 "this computer until it returns.")
                : QStringLiteral("Sign in to use cloud dictation.");
            store_.showWindow();
            return true;
        }
        return false;
    }
    if (store_.streamingEnabled && store_.activeStreamingKey().value_or(QString()).isEmpty()) {
        store_.section = QStringLiteral("Processing");
        store_.message = host_.streamingKeyMissing();
        store_.showWindow();
        return true;
    }
    if (host_.cleanupKeyUnlocked()) {
        fields_.cloud = store_.customerCloudProvider();
        return false;
    }
    // Streaming speech needs no cleanup key: the words then arrive without a cloud cleanup.
    if (store_.streamingEnabled)
        return false;
    store_.section = QStringLiteral("Processing");
    store_.message = store_.apiKeyLocked
        ? QStringLiteral("Your OpenRouter key is saved but locked. Unlock it in Processing.")
        : QStringLiteral("Save your OpenRouter API key first.");
    store_.showWindow();
    return true;
}

void DictationSession::startFields(QUuid id, ProcessingMode sessionMode, bool practice, BeginOptions options)
{
    id_ = id;
    store_.sessionIsDeviceAction = false;
    commandContext_ = {};
    fields_.qarvEnabled = store_.veraZoduCommandsEnabled;
    fields_.tone = store_.dictationTone;
    fields_.onboardingPractice = practice;
    fields_.hostedPreview = practice && !store_.keySaved;
    fields_.lesson = store_.onboardingLesson;
    target_.reset();
    fields_.selectedText.reset();
    if (practice) {
        store_.onboardingPracticeText = QString();
        store_.onboardingPracticeRawText = QString();
        store_.onboardingPracticeSucceeded = false;
        // The practice edits the lesson's sample message, not a field of another app.
        if (fields_.lesson == OnboardingLesson::selection)
            fields_.selectedText = store_.onboardingSelection.get();
    }
    store_.handsFreeRecording = options.handsFree;
    fields_.scratchpad = options.scratchpadOnly;
    fields_.preferences = store_.preferences;
    fields_.bundleID.clear();
    fields_.mode = sessionMode;
    host_.residencyChanged();
    services_.account.capture(QStringLiteral("dictation_started"), {.route = rawValue(sessionMode)});
    fields_.autoFallback = !practice && store_.automaticOfflineFallback && store_.mode.get() == ProcessingMode::api &&
        store_.modelsInstalled && store_.cleanupInstalled;
    fields_.cleanup = practice || store_.cleanupEnabled;
    fields_.history = store_.historyEnabled;
    fields_.cleanupOptions = sessionSettings();
    fields_.prompt.clear();
    fields_.localPrompt.clear();
}

void DictationSession::begin(BeginOptions options)
{
    if (options.deviceAction)
        return;
    // While onboarding is open, only its practice may dictate, and only with the app in front.
    if (store_.onboardingActive() && (!store_.onboardingPracticeEnabled() || !applicationActive()))
        return;
    if (!store_.onboardingActive() && store_.section.get() == u"A/B test" && applicationActive()) {
        store_.startComparison(std::nullopt);
        return;
    }
    if (const ModelComparison* lab = store_.comparison(); lab && lab->busy())
        return;
    if (refusesToBegin())
        return;
    // The path monitor's news may still be on its way: the session starts from the path as it is now.
    if (host_.networkMonitored())
        store_.networkPathOffline = !services_.desktop.system->networkAvailable();
    const bool practice = store_.onboardingActive() && store_.onboardingPracticeEnabled();
    if (practice && refusesPractice())
        return;
    // A practice is a cloud dictation whatever the route chosen.
    const ProcessingMode sessionMode = practice ? ProcessingMode::api : store_.nextDictationMode();
    if (refusesRoute(sessionMode, practice))
        return;

    earlyCleanup_->cancel();
    earlyCleanup_ = std::make_shared<EarlyCloudCleanup>();
    endLiveSpeech();
    const QUuid id = QUuid::createUuid();
    startFields(id, sessionMode, practice, options);
    store_.overlayNotice = std::nullopt;
    store_.phase = SessionPhase::preparing;
    host_.residencyChanged();
    if (fields_.automaticRouting)
        store_.message = QStringLiteral("Listening locally. More involved cleanup can use the cloud.");
    else if (sessionMode == ProcessingMode::local && store_.mode.get() == ProcessingMode::api)
        store_.message = QStringLiteral("Offline \u2014 using local models for this recording.");
    else
        store_.message = QString();
    store_.elapsed = 0;
    qCInfo(lifecycleLog, "Dictation route: %s, auto: %s, path offline: %s", qUtf8Printable(rawValue(sessionMode)),
        fields_.autoFallback ? "true" : "false", store_.networkPathOffline ? "true" : "false");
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
