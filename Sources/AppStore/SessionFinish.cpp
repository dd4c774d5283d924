// Releasing the shortcut: the recording stops, and the finishing task takes a snapshot of the session.

#include "AppStore/AppStore.h"

#include "AppStore/DictationFinish.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Comparison/ModelComparison.h"
#include "Feedback/CueTone.h"
#include "Feedback/SoundCues.h"
#include "Input/AudioCapture.h"
#include "Input/SpeechInputLevel.h"
#include "Insertion/TextInserter.h"
#include "Speech/Streaming/StreamingSpeech.h"
#include "Support/Async/Clock.h"

namespace zindle {

// Turns a release into one finishing task: finish() stops the microphone, checks that something
// was heard, and packs the session's fields into a snapshot that finishing() hands to a
// DictationFinish. The stop cue runs as a task of its own beside it. Control passes on only from
// the recording phase, and the phase moves to transcribing before the task is spawned, so a second
// call during the same session does nothing.
void AppStore::finish()
{
    if (comparison_ && comparison_->recording) {
        comparison_->finish();
        return;
    }
    if (phase.get() == SessionPhase::preparing) {
        // A key released before the recording began discards the session.
        cancel();
        return;
    }
    if (phase.get() != SessionPhase::recording || !sessionID_)
        return;
    const QUuid id = *sessionID_;
    // Taken before the audio stops, so that the cue's delay and the snapshot both count from the
    // release itself.
    const Clock::TimePoint releasedAt = Clock::current().now();
    if (recordingClock_ != 0) {
        Clock::current().cancel(recordingClock_);
        recordingClock_ = 0;
    }
    std::vector<float> samples = audio_->stop();
    audio_->setStreamingSink(nullptr);
    if (soundEnabled)
        spawnOwn(playStopCue(this, id, releasedAt));
    if (!SpeechInputLevel::hasCapturedAudio(samples)) {
        fail(QStringLiteral("No speech was captured. Hold the shortcut and speak a little closer to the microphone."),
            id);
        return;
    }
    phase = SessionPhase::transcribing;
    const bool command = sessionIsDeviceAction;
    // A command session carries no stored target. The duration divides as double, so at a rate of
    // 16000, 24000 samples would give 1.5 seconds and not 1. The two exchanges leave the flag
    // false and the command context empty for the next session.
    SessionSnapshot snapshot{
        .id = id,
        .releasedAt = releasedAt,
        .storedTarget = command ? std::nullopt : target_,
        .selectedText = sessionSelectedText_,
        .mode = sessionMode_,
        .cloud = sessionCloud_,
        .cleanupOptions = sessionCleanupOptions_,
        .cleanup = sessionCleanup_,
        .preferences = sessionPreferences_,
        .bundleID = sessionBundleID_,
        .scratchpad = sessionScratchpad_,
        .history = sessionHistory_,
        .projectID = activeProjectID,
        .duration = double(samples.size()) / AudioCapture::sampleRate,
        .speechLabel = speechLabel(),
        .command = command,
        .hostedPreview = sessionHostedPreview_,
        .lesson = sessionLesson_,
        .qarvEnabled = std::exchange(sessionQarvEnabled_, false),
        .commandContext = std::exchange(commandContext_, {}),
    };
    // Moved only now, because the duration above was worked out from the size.
    snapshot.samples = std::move(samples);
    // Taken after speechLabel() was called, which looks at liveSpeech_ to tell a streamed session
    // from a recorded one.
    snapshot.live = std::exchange(liveSpeech_, nullptr);
    snapshot.early = earlyCleanup_;
    snapshot.heard = std::exchange(earlyTranscription_, nullptr);
    operation_ = spawnOwn(finishing(std::move(snapshot)));
}

// Waits for what is left of 250 ms since the release: if stopping the audio took 40 ms, it sleeps
// 210.
Task<void> AppStore::playStopCue(QPointer<AppStore> store, std::optional<QUuid> id, Clock::TimePoint releasedAt)
{
    // Late enough not to sound over the last word.
    co_await sleepFor(std::chrono::duration_cast<Clock::Duration>(
        releasedAt + std::chrono::milliseconds(250) - Clock::current().now()));
    // Asked again after the sleep, in which the store may have gone, another session begun or the
    // sound been turned off.
    if (store && store->sessionID_ == id && store->soundEnabled && !(co_await currentStopToken()).stop_requested())
        store->soundCues_->play(CueTone::finish, float(store->soundVolume.get()));
}

void AppStore::endStreamingWork(
    const std::shared_ptr<StreamingSpeech>& live, const std::shared_ptr<EarlyCloudCleanup>& early)
{
    if (live)
        live->abort();
    early->cancel();
}

QString AppStore::speechLabel() const
{
    if (liveSpeech_) {
        if (streamingProvider.get() == u"elevenlabs")
            return QStringLiteral("scribe_v2_realtime");
        if (streamingProvider.get() == u"openai")
            return openAIModel;
        // Any other provider value ends up here.
        return QStringLiteral("Deepgram");
    }
    return sessionMode_ == ProcessingMode::api ? speechModel.get() : QStringLiteral("Local");
}

Task<void> AppStore::finishing(SessionSnapshot snapshot)
{
    DictationFinish task(*this, std::move(snapshot));
    // Kept and not handled in the catch blocks, since a handler cannot co_await and the target's
    // resolving must be stopped on every path first.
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
    // A run that returned normally still counts as cancelled if a stop was requested meanwhile.
    task.exitActions(cancelled || (co_await currentStopToken()).stop_requested());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zindle
