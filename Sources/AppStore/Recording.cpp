// The recording task of a session: the microphone and the start cue, the destination captured meanwhile, the live
// recogniser when the session streams to the cloud, the recording clock, and a local session's recording handed to
// the recognition that transcribes it at its pauses; the pause handler that starts an early cloud cleanup of the words
// so far; and the switch of a cloud session to local models when the cloud goes away.

#include "AppStore/AppStore.h"

#include "AppStore/AccountLink.h"
#include "AppStore/HubLink.h"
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
#include "Speech/Streaming/DeepgramSocket.h"
#include "Speech/Streaming/ElevenLabsSocket.h"
#include "Speech/Streaming/OpenAITranscriptionSocket.h"
#include "Speech/Streaming/RealtimeTextTranscriptionSocket.h"
#include "Speech/Streaming/StreamingSpeech.h"
#include "Storage/ServiceEndpoints.h"
#include "Support/Async/Clock.h"

#include <QPointer>

namespace zindle {

namespace {

constexpr Clock::Duration cueLength{180};
// How often a local session's recording is handed on while the key is held.
constexpr Clock::Duration listenInterval{100};
constexpr double practiceLimitSeconds = 35;

} // namespace

Task<void> AppStore::record(QUuid id)
{
    const std::stop_token token = co_await currentStopToken();
    if (!valid(id, token))
        co_return;
    microphoneAllowed = services_.desktop.microphone->hasInput();
    if (!microphoneAllowed) {
        fail(QStringLiteral("Microphone access is needed. Enable it in General settings."), id);
        co_return;
    }
    // Nothing is recorded or streamed while a password field has the keyboard.
    if (!sessionOnboardingPractice_ && (co_await refusesPasswordField(id) || !valid(id, token)))
        co_return;
    if (sessionStreams())
        openLiveSpeech(id);
    // The microphone opens first: a slow app must not delay the start of the recording.
    const bool cue = soundEnabled && soundVolume > 0;
    try {
        audio_->start(cue ? 0.18 : 0);
    } catch (const std::exception& failure) {
        fail(QString::fromUtf8(failure.what()), id);
        co_return;
    }
    const Clock::TimePoint cueStarted = Clock::current().now();
    if (cue)
        soundCues_->play(CueTone::start, float(soundVolume.get()));

    // A practice dictates into onboarding's own lesson, never into another app's field.
    if (!sessionOnboardingPractice_) {
        std::optional<InsertionTarget> captured = co_await inserter_->capture(false);
        if (!valid(id, token))
            co_return;
        target_ = captured;
        if (target_) {
            sessionBundleID_ = target_->bundleID;
            if (target_->selectedValue && !target_->selectedValue->isEmpty())
                sessionSelectedText_ = target_->selectedValue;
        }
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
    if (valid(id, token) && phase.get() == SessionPhase::preparing)
        enterRecording(id);
}

void AppStore::enterRecording(QUuid id)
{
    phase = SessionPhase::recording;
    startedAt_ = Clock::current().currentDateTime();
    tickRecordingClock(id);
    // The destination's context may take a slow app a moment; the recording runs meanwhile, and the release waits.
    cleanupBuild_ = spawnOwn(buildSessionCleanup(id, target_));
    if (sessionMode_ == ProcessingMode::local)
        spawnOwn(listenLocally(id));
}

Task<void> AppStore::listenLocally(QUuid id)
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
    if (!valid(id, token) || phase.get() != SessionPhase::recording) {
        early->cancel();
        co_return;
    }
    earlyTranscription_ = early;
    std::size_t handed = 0;
    // Release, cancel and failure take the recognition away; the rest of the recording is handed over at release.
    while (earlyTranscription_ == early) {
        const std::vector<float> more = audio_->recordedSince(handed);
        handed += more.size();
        early->hear(more);
        co_await sleepFor(listenInterval);
    }
}

void AppStore::tickRecordingClock(QUuid id)
{
    recordingClock_ = Clock::current().schedule(std::chrono::milliseconds(100), [store = QPointer(this), id] {
        if (!store || !store->valid(id) || store->phase.get() != SessionPhase::recording || !store->startedAt_)
            return;
        store->elapsed = double(store->startedAt_->msecsTo(Clock::current().currentDateTime())) / 1000;
        if (store->sessionOnboardingPractice_ && store->elapsed >= practiceLimitSeconds) {
            store->finish();
            return;
        }
        store->tickRecordingClock(id);
    });
}

bool AppStore::sessionStreams() const
{
    if (sessionMode_ != ProcessingMode::api || sessionHostedPreview_)
        return false;
    // Without an own key the signed-in account's road always streams.
    if (!keySaved)
        return true;
    return streamingEnabled && activeStreamingKey().has_value();
}

void AppStore::openLiveSpeech(QUuid id)
{
    const ServiceEndpoints endpoints = ServiceEndpoints::read(services_.settings);
    std::shared_ptr<SpeechSocket> socket;
    QString provider = QStringLiteral("elevenlabs");
    if (!keySaved) {
        socket = std::make_shared<CustomerSpeechSocket>(services_.account.cloudBackend(), endpoints.elevenLabs);
    } else {
        provider = streamingProvider;
        socket = ownKeySocket(endpoints, provider, openAIModel, *activeStreamingKey());
    }
    const Clock::Duration startup = sessionAutoFallback_ ? std::chrono::seconds(2) : std::chrono::seconds(10);
    liveSpeech_ = std::make_shared<StreamingSpeech>(
        socket, provider, openAIModel, startup, [store = QPointer(this), id](const QString& transcript) {
            if (store)
                store->pausedSpeaking(id, transcript);
        });
    audio_->setStreamingSink(liveSpeech_->input);
    spawnOwn(watchLiveSpeech(QPointer(this), liveSpeech_, id));
}

std::shared_ptr<SpeechSocket> AppStore::ownKeySocket(
    const ServiceEndpoints& endpoints, const QString& provider, const QString& openAIModel, const QString& key)
{
    if (provider == u"elevenlabs")
        return std::make_shared<ElevenLabsSocket>(endpoints.elevenLabs, key, false);
    if (provider == u"openai" && openAIModel == u"gpt-realtime-2.1")
        return std::make_shared<RealtimeTextTranscriptionSocket>(
            std::make_shared<OpenAITranscriptionSocket>(endpoints.openAI, key, openAIModel), openAIModel);
    if (provider == u"openai")
        return std::make_shared<OpenAITranscriptionSocket>(endpoints.openAI, key);
    return std::make_shared<DeepgramSocket>(endpoints.deepgram, key);
}

void AppStore::endLiveSpeech()
{
    audio_->setStreamingSink(nullptr);
    if (const std::shared_ptr<StreamingSpeech> live = std::exchange(liveSpeech_, nullptr))
        live->abort();
}

Task<void> AppStore::watchLiveSpeech(QPointer<AppStore> store, std::shared_ptr<StreamingSpeech> live, QUuid id)
{
    try {
        co_await live->result;
    } catch (const TaskCancelled&) {
    } catch (const std::exception& failure) {
        // Once released, the finishing task owns the result and its failure.
        if (!store || !store->valid(id) ||
            (store->phase.get() != SessionPhase::recording && store->phase.get() != SessionPhase::preparing))
            co_return;
        if (store->recoverSessionLocally(id))
            co_return;
        // What the stream recognised is delivered now, rather than lost with the session.
        const bool keepsWords = !store->sessionIsDeviceAction && !store->sessionSelectedText_;
        if (keepsWords && dynamic_cast<const StreamEndedEarly*>(&failure))
            store->finish();
        else
            store->fail(QStringLiteral("Streaming speech disconnected. ") + QString::fromUtf8(failure.what()), id);
    }
}

void AppStore::pausedSpeaking(QUuid id, const QString& transcript)
{
    spawnOwn([](QPointer<AppStore> store, QUuid id, QString transcript) -> Task<void> {
        if (!store || !store->valid(id))
            co_return;
        // The session's prompt is written once its destination is known; a pause before that waits for it, so that
        // no cleanup goes out without its instructions.
        if (const Spawned<void> build = store->cleanupBuild_) {
            co_await build;
            if (!store || !store->valid(id))
                co_return;
        }
        AppStore& session = *store;
        if (session.phase.get() != SessionPhase::recording && session.phase.get() != SessionPhase::transcribing)
            co_return;
        if (session.sessionMode_ != ProcessingMode::api || !session.sessionCleanup_ ||
            session.sessionOnboardingPractice_ || session.sessionSelectedText_ || !session.sessionCloud_)
            co_return;
        const QString source = SpeechSanitizer::clean(transcript);
        const PreparedDictation prepared = SpeechFormatter::prepare(source,
            {.backtrack = session.sessionPreferences_.backtrackEnabled,
                .lists = session.sessionPreferences_.listsEnabled});
        if (session.networkOffline() || session.mode.get() != ProcessingMode::api)
            co_return;
        if (AutomaticDictationPolicy::sensitiveContent().isFoundIn(source))
            co_return;
        const AutomaticDictationPolicy::Decision decision = AutomaticDictationPolicy::decide(
            {.raw = source, .prepared = prepared, .tone = session.sessionTone_, .cloudAllowed = true});
        if (decision.cleanup == AutomaticDictationPolicy::Cleanup::rules)
            co_return;
        // The operation holds its own copies: it may run after the session's fields have moved on.
        session.earlyCleanup_->prepare(source,
            [cloud = *session.sessionCloud_, text = prepared.text, prompt = session.sessionPrompt_,
                options = session.sessionCleanupOptions_]() -> Task<GatedCleanupResult> {
                return [](CloudProvider cloud, CloudCleanupRequest request) -> Task<GatedCleanupResult> {
                    QString cleaned = co_await CloudCleanupDeadline::run(
                        CloudCleanupDeadline::interactive, cloud.clean(std::move(request)));
                    co_return GatedCleanupResult::direct(std::move(cleaned));
                }(cloud, CloudCleanupRequest{.text = text, .prompt = prompt, .options = options});
            });
    }(QPointer<AppStore>(this), id, transcript));
}

bool AppStore::recoverSessionLocally(QUuid id)
{
    if (!valid(id) || !sessionAutoFallback_ || sessionMode_ != ProcessingMode::api)
        return false;
    const SessionPhase now = phase;
    if (now != SessionPhase::preparing && now != SessionPhase::recording && now != SessionPhase::transcribing)
        return false;
    services_.account.capture(QStringLiteral("local_fallback"), {.route = QStringLiteral("local")});
    sessionMode_ = ProcessingMode::local;
    sessionPrompt_ = sessionLocalPrompt_;
    sessionCloud_.reset();
    // The capture goes on into its own buffer, so the local road has all the audio.
    endLiveSpeech();
    earlyCleanup_->cancel();
    cloudRetryAfter = Clock::current().currentDateTime().addSecs(15);
    message = QStringLiteral("Cloud unavailable \u2014 finishing this recording with local models.");
    if (hub_)
        hub_->refreshStrip();
    qCInfo(lifecycleLog, "Auto-route recovered recording locally; captured audio retained");
    residencyChanged();
    return true;
}

} // namespace zindle
