// The recording task of a session: the microphone and the start cue, the destination captured meanwhile, the live
// recogniser when the session streams to the cloud, the recording clock, and a local session's recording handed to
// the recognition that transcribes it at its pauses; the pause handler that starts an early cloud cleanup of the words
// so far; and the switch of a cloud session to local models when the cloud goes away.

#include "AppStore/DictationSession.h"

#include "AppStore/AccountLink.h"
#include "AppStore/HubLink.h"
#include "AppStore/LifecycleLog.h"
#include "Cleanup/Cloud/CloudCleanupDeadline.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Cleanup/Guards/AutomaticDictationPolicy.h"
#include "Cleanup/Rules/SpeechFormatter.h"
#include "Cleanup/Rules/SpeechSanitizer.h"
#include "Core/ZindleError.h"
#include "Feedback/SoundCues.h"
#include "Input/AudioCapture.h"
#include "Insertion/TextInserter.h"
#include "Platform/Desktop.h"
#include "Platform/Microphone.h"
#include "Speech/Local/EarlyTranscription.h"
#include "Speech/Local/LocalModelsAccess.h"
#include "Speech/Streaming/CustomerSpeechSocket.h"
#include "Speech/Streaming/StreamingProviders.h"
#include "Speech/Streaming/StreamingSpeech.h"
#include "Storage/ServiceEndpoints.h"
#include "Support/Async/Clock.h"

#include <QPointer>

namespace zindle {

namespace {

constexpr Clock::Duration cueLength{180};
constexpr double practiceLimitSeconds = 35;

} // namespace

Task<void> DictationSession::record(QUuid id)
{
    const std::stop_token token = co_await currentStopToken();
    if (!valid(id, token))
        co_return;
    const QString missing = services_.desktop.microphone->unavailableReason();
    peers_->app.microphoneFound(missing.isEmpty());
    if (!missing.isEmpty()) {
        fail(missing, id);
        co_return;
    }
    // Nothing is recorded or streamed while a password field has the keyboard.
    if (!fields_.onboardingPractice && (co_await refusesPasswordField(id) || !valid(id, token)))
        co_return;
    if (streams())
        openLiveSpeech(id);
    // The microphone opens first: a slow app must not delay the start of the recording.
    const bool cue = settings_.soundEnabled && settings_.soundVolume > 0;
    try {
        services_.audio.start(cue ? 0.18 : 0);
    } catch (const std::exception& failure) {
        fail(QString::fromUtf8(failure.what()), id);
        co_return;
    }
    const Clock::TimePoint cueStarted = Clock::current().now();
    if (cue)
        services_.cues.play(CueTone::start, float(settings_.soundVolume.get()));

    // A practice dictates into onboarding's own lesson, never into another app's field.
    if (!fields_.onboardingPractice) {
        co_await captureTarget(id);
        if (!valid(id, token))
            co_return;
    }
    if (cue) {
        const Clock::Duration left =
            cueLength - std::chrono::duration_cast<Clock::Duration>(Clock::current().now() - cueStarted);
        try {
            if (left.count() > 0)
                co_await sleepFor(left);
        } catch (const TaskCancelled&) {
            // An interrupted wait counts as over; the session check below decides.
        }
    }
    if (valid(id, token) && state_.phase.get() == SessionPhase::preparing)
        enterRecording(id);
}

Task<void> DictationSession::captureTarget(QUuid id)
{
    std::optional<InsertionTarget> captured = co_await services_.inserter.capture(false);
    if (!valid(id, co_await currentStopToken()))
        co_return;
    target_ = captured;
    if (target_) {
        fields_.bundleID = target_->bundleID;
        if (target_->selectedValue && !target_->selectedValue->isEmpty())
            fields_.selectedText = target_->selectedValue;
    }
}

void DictationSession::enterRecording(QUuid id)
{
    state_.phase = SessionPhase::recording;
    startedAt_ = Clock::current().currentDateTime();
    tickRecordingClock(id);
    // The destination's context may take a slow app a moment; the recording runs meanwhile, and the release waits.
    cleanupBuild_ = spawn(buildSessionCleanup(id, target_));
    if (fields_.mode == ProcessingMode::local)
        spawn(listenLocally(id));
}

Task<void> DictationSession::listenLocally(QUuid id)
{
    const std::stop_token token = co_await currentStopToken();
    std::shared_ptr<EarlyTranscription> early;
    try {
        early = co_await services_.local.listen();
    } catch (const std::exception&) {
        // Without it the words are all transcribed at release, as they can be.
    }
    if (!early)
        co_return;
    if (!valid(id, token) || state_.phase.get() != SessionPhase::recording) {
        early->cancel();
        co_return;
    }
    earlyTranscription_ = early;
    // Each chunk of the recording as the microphone gives it, so that the silence after the last words is heard as
    // soon as it opens. Release, cancel and failure stop the capture, which ends the chunks; the rest of the recording
    // is handed over at release.
    const auto chunks = std::make_shared<AudioCapture::Chunks>();
    early->hear(services_.audio.follow(chunks));
    while (const std::optional<std::vector<float>> more = co_await chunks->receive())
        early->hear(*more);
}

void DictationSession::tickRecordingClock(QUuid id)
{
    recordingClock_ = Clock::current().schedule(
        std::chrono::milliseconds(100), [alive = QPointer<QObject>(&alive_), session = this, id] {
            SessionState& state = session->state_;
            if (!alive || !session->valid(id) || state.phase.get() != SessionPhase::recording || !session->startedAt_)
                return;
            state.elapsed = double(session->startedAt_->msecsTo(Clock::current().currentDateTime())) / 1000;
            if (session->fields_.onboardingPractice && state.elapsed >= practiceLimitSeconds) {
                session->finish();
                return;
            }
            session->tickRecordingClock(id);
        });
}

bool DictationSession::streams() const
{
    if (fields_.mode != ProcessingMode::api || fields_.hostedPreview)
        return false;
    // Without an own key the signed-in account's road always streams.
    if (!peers_->keys.ownKeySaved())
        return true;
    return settings_.streamingEnabled && peers_->keys.streamingKey().has_value();
}

void DictationSession::openLiveSpeech(QUuid id)
{
    const ServiceEndpoints endpoints = ServiceEndpoints::read(services_.settingsFile);
    std::shared_ptr<SpeechSocket> socket;
    QString provider = QStringLiteral("elevenlabs");
    if (!peers_->keys.ownKeySaved()) {
        socket = std::make_shared<CustomerSpeechSocket>(services_.account.cloudBackend(), endpoints.elevenLabs);
    } else {
        provider = settings_.streamingProvider;
        socket = ownKeySocket(endpoints, provider, settings_.openAIModel, *peers_->keys.streamingKey());
    }
    const Clock::Duration startup = fields_.autoFallback ? std::chrono::seconds(2) : std::chrono::seconds(10);
    liveSpeech_ = std::make_shared<StreamingSpeech>(socket, provider, settings_.openAIModel, startup,
        [alive = QPointer<QObject>(&alive_), session = this, id](const QString& transcript) {
            if (alive)
                session->pausedSpeaking(id, transcript);
        });
    services_.audio.setStreamingSink(liveSpeech_->input);
    spawn(watchLiveSpeech(QPointer<QObject>(&alive_), this, liveSpeech_, id));
}

std::shared_ptr<SpeechSocket> DictationSession::ownKeySocket(
    const ServiceEndpoints& endpoints, const QString& provider, const QString& openAIModel, const QString& key)
{
    const StreamingProvider& service = findStreamingProvider(provider);
    return service.socket(endpoints.*service.endpoint, key, openAIModel);
}

void DictationSession::endLiveSpeech()
{
    services_.audio.setStreamingSink(nullptr);
    if (const std::shared_ptr<StreamingSpeech> live = std::exchange(liveSpeech_, nullptr))
        live->abort();
}

Task<void> DictationSession::watchLiveSpeech(
    QPointer<QObject> alive, DictationSession* session, std::shared_ptr<StreamingSpeech> live, QUuid id)
{
    try {
        co_await live->result;
    } catch (const TaskCancelled&) {
    } catch (const std::exception& failure) {
        // Once released, the finishing task owns the result and its failure.
        if (!alive || !session->valid(id) ||
            (session->state_.phase.get() != SessionPhase::recording &&
                session->state_.phase.get() != SessionPhase::preparing))
            co_return;
        if (session->recoverLocally(id))
            co_return;
        // What the stream recognised is delivered now, rather than lost with the session.
        const bool keepsWords = !session->state_.sessionIsDeviceAction && !session->fields_.selectedText;
        if (keepsWords && dynamic_cast<const StreamEndedEarly*>(&failure))
            session->finish();
        else
            session->fail(QStringLiteral("Streaming speech disconnected. ") + QString::fromUtf8(failure.what()), id);
    }
}

void DictationSession::pausedSpeaking(QUuid id, const QString& transcript)
{
    spawn(cleanEarly(id, transcript));
}

Task<void> DictationSession::cleanEarly(QUuid id, QString transcript)
{
    if (!valid(id))
        co_return;
    // The session's prompt is written once its destination is known; a pause before that waits for it, so that no
    // cleanup goes out without its instructions.
    if (const Spawned<void> build = cleanupBuild_) {
        co_await build;
        if (!valid(id))
            co_return;
    }
    if (state_.phase.get() != SessionPhase::recording && state_.phase.get() != SessionPhase::transcribing)
        co_return;
    if (fields_.mode != ProcessingMode::api || !fields_.cleanup || fields_.onboardingPractice || fields_.selectedText ||
        !fields_.cloud)
        co_return;
    const QString source = SpeechSanitizer::clean(transcript);
    const PreparedDictation prepared = SpeechFormatter::prepare(
        source, {.backtrack = fields_.preferences.backtrackEnabled, .lists = fields_.preferences.listsEnabled});
    if (peers_->app.networkOffline() || settings_.mode.get() != ProcessingMode::api)
        co_return;
    if (AutomaticDictationPolicy::sensitiveContent().isFoundIn(source))
        co_return;
    const AutomaticDictationPolicy::Decision decision = AutomaticDictationPolicy::decide(
        {.raw = source, .prepared = prepared, .tone = fields_.tone, .cloudAllowed = true});
    if (decision.cleanup == AutomaticDictationPolicy::Cleanup::rules)
        co_return;
    // The operation holds its own copies: it may run after the session's fields have moved on.
    earlyCleanup_->prepare(source,
        [cloud = *fields_.cloud, text = prepared.text, prompt = fields_.prompt,
            options = fields_.cleanupOptions]() -> Task<GatedCleanupResult> {
            return [](CloudProvider cloud, CloudCleanupRequest request) -> Task<GatedCleanupResult> {
                QString cleaned = co_await CloudCleanupDeadline::run(
                    CloudCleanupDeadline::interactive, cloud.clean(std::move(request)));
                co_return GatedCleanupResult::direct(std::move(cleaned));
            }(cloud, CloudCleanupRequest{.text = text, .prompt = prompt, .options = options});
        });
}

bool DictationSession::recoverLocally(QUuid id)
{
    if (!valid(id) || !fields_.autoFallback || fields_.mode != ProcessingMode::api)
        return false;
    const SessionPhase now = state_.phase;
    if (now != SessionPhase::preparing && now != SessionPhase::recording && now != SessionPhase::transcribing)
        return false;
    services_.account.capture(QStringLiteral("local_fallback"), {.route = QStringLiteral("local")});
    fields_.mode = ProcessingMode::local;
    fields_.prompt = fields_.localPrompt;
    fields_.cloud.reset();
    // The capture goes on into its own buffer, so the local road has all the audio.
    endLiveSpeech();
    earlyCleanup_->cancel();
    peers_->app.retryCloudAfter(Clock::current().currentDateTime().addSecs(15));
    state_.message = QStringLiteral("Cloud unavailable \u2014 finishing this recording with local models.");
    if (hub_)
        hub_->refreshStrip();
    qCInfo(lifecycleLog, "Auto-route recovered recording locally; captured audio retained");
    peers_->app.residencyChanged();
    return true;
}

} // namespace zindle
