// Releasing the shortcut: the recording stops, and the finishing task takes a snapshot of the session.

#include "AppStore/DictationSession.h"

#include "AppStore/DictationFinish.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Comparison/ModelComparison.h"
#include "Feedback/CueTone.h"
#include "Feedback/SoundCues.h"
#include "Input/AudioCapture.h"
#include "Input/SpeechInputLevel.h"
#include "Insertion/TextInserter.h"
#include "Speech/Streaming/StreamingProviders.h"
#include "Speech/Streaming/StreamingSpeech.h"
#include "Support/Async/Clock.h"

namespace zindle {

// Reached from the key's release, from the recording clock at the practice limit and from a stream
// that ended early. Only the recording phase goes on to transcription; a second call finds the
// phase already moved on and does nothing.
void DictationSession::finish()
{
    if (ModelComparison* lab = peers_->lab.made(); lab && lab->recording) {
        lab->finish();
        return;
    }
    // cancel() clears id_, so the suspended record() fails its valid() check and never enters
    // recording.
    if (state_.phase.get() == SessionPhase::preparing) {
        // A key released before the recording began discards the session.
        cancel();
        return;
    }
    if (state_.phase.get() != SessionPhase::recording || !id_)
        return;
    const QUuid id = *id_;
    const Clock::TimePoint releasedAt = Clock::current().now();
    if (recordingClock_ != 0) {
        Clock::current().cancel(recordingClock_);
        recordingClock_ = 0;
    }
    std::vector<float> samples = services_.audio.stop();
    services_.audio.setStreamingSink(nullptr);
    // Spawned before the audio is judged, so the cue also sounds for an empty recording: fail()
    // leaves id_ in place, while cancel() clears it and silences the cue.
    if (settings_.soundEnabled)
        spawn(playStopCue(id, releasedAt));
    if (!SpeechInputLevel::hasCapturedAudio(samples)) {
        fail(QStringLiteral("No speech was captured. Hold the shortcut and speak a little closer to the microphone."),
            id);
        return;
    }
    // From here watchLiveSpeech() leaves a stream's failure to the finishing task.
    state_.phase = SessionPhase::transcribing;
    operation_ = spawn(finishing(snapshot(id, releasedAt, std::move(samples))));
}

// Settings are copied, but the live stream and the early recognition are moved out of the session,
// so a later stopRecordingMachinery() can no longer abort them. The early cleanup stays shared
// with the session.
SessionSnapshot DictationSession::snapshot(QUuid id, Clock::TimePoint releasedAt, std::vector<float> samples)
{
    const bool command = state_.sessionIsDeviceAction;
    // The duration and the speech label must be read here, before the samples and liveSpeech_ are
    // moved away below.
    SessionSnapshot snapshot{
        .id = id,
        .releasedAt = releasedAt,
        .storedTarget = command ? std::nullopt : target_,
        .selectedText = fields_.selectedText,
        .mode = fields_.mode,
        .cloud = fields_.cloud,
        .cleanupOptions = fields_.cleanupOptions,
        .cleanup = fields_.cleanup,
        .preferences = fields_.preferences,
        .bundleID = fields_.bundleID,
        .scratchpad = fields_.scratchpad,
        .history = fields_.history,
        .projectID = peers_->notes.activeProject(),
        .duration = double(samples.size()) / AudioCapture::sampleRate,
        .speechLabel = speechLabel(),
        .command = command,
        .hostedPreview = fields_.hostedPreview,
        .lesson = fields_.lesson,
        .qarvEnabled = std::exchange(fields_.qarvEnabled, false),
        .commandContext = std::exchange(commandContext_, {}),
    };
    snapshot.samples = std::move(samples);
    snapshot.live = std::exchange(liveSpeech_, nullptr);
    snapshot.early = earlyCleanup_;
    snapshot.heard = std::exchange(earlyTranscription_, nullptr);
    return snapshot;
}

// The wait counts from the release, not from the start of this task: begun 40 ms after it, the
// task sleeps 210 ms.
Task<void> DictationSession::playStopCue(std::optional<QUuid> id, Clock::TimePoint releasedAt)
{
    // Late enough not to sound over the last word.
    co_await sleepFor(std::chrono::duration_cast<Clock::Duration>(
        releasedAt + std::chrono::milliseconds(250) - Clock::current().now()));
    // Session and setting may both have changed during the wait, so they are checked again.
    if (id_ == id && settings_.soundEnabled && !(co_await currentStopToken()).stop_requested())
        services_.cues.play(CueTone::finish, float(settings_.soundVolume.get()));
}

QString DictationSession::speechLabel() const
{
    if (liveSpeech_)
        return findStreamingProvider(settings_.streamingProvider.get()).speechLabel(settings_.openAIModel);
    return fields_.mode == ProcessingMode::api ? settings_.speechModel.get() : QStringLiteral("Local");
}

Task<void> DictationSession::finishing(SessionSnapshot snapshot)
{
    DictationFinish task(*this, std::move(snapshot));
    // C++ forbids co_await inside a catch handler, so the exception is kept until the awaited
    // cleanup below has run, then rethrown.
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        co_await task.run();
    } catch (const TaskCancelled&) {
        failure = std::current_exception();
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await task.stopResolvingTarget();
    // A stop requested while run() still returned normally counts as cancelled too.
    task.exitActions(cancelled || (co_await currentStopToken()).stop_requested());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zindle
