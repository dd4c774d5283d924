// How a session ends without delivering: cancelled (nothing is kept and nothing is said) or failed (the sentence
// is shown and the hub closes after a while). Also the staleness test every late piece of a session asks, and the
// double tap that changes the tone.

#include "AppStore/DictationSession.h"

#include "AppStore/AccountLink.h"
#include "AppStore/CommandRouting.h"
#include "AppStore/HubLink.h"
#include "AppStore/Onboarding.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Comparison/ModelComparison.h"
#include "Input/AudioCapture.h"
#include "Insertion/AccessibilityWarmupScheduler.h"
#include "Insertion/TextInserter.h"
#include "Platform/Desktop.h"
#include "Platform/SoundOutput.h"
#include "Speech/Local/EarlyTranscription.h"
#include "Support/Async/Clock.h"

#include <QPointer>

namespace zindle {

bool DictationSession::valid(const QUuid& id, const std::stop_token& token) const
{
    return id_ && *id_ == id && !token.stop_requested();
}

void DictationSession::stopRecordingMachinery()
{
    earlyCleanup_->cancel();
    if (const std::shared_ptr<EarlyTranscription> early = std::exchange(earlyTranscription_, nullptr))
        early->cancel();
    services_.audio.stop();
    endLiveSpeech();
    if (recordingClock_ != 0) {
        Clock::current().cancel(recordingClock_);
        recordingClock_ = 0;
    }
}

void DictationSession::hotkeyReleased()
{
    if (hotkeyOwnsComparison_) {
        hotkeyOwnsComparison_ = false;
        // Released before the lab began recording: it does not begin.
        peers_->lab.shortcutReleased();
        return;
    }
    // The release belongs to the session the key started; it finishes that one only, on the next turn.
    if (const std::optional<QUuid> released = std::exchange(hotkeyID_, std::nullopt)) {
        QMetaObject::invokeMethod(
            &alive_,
            [alive = QPointer<QObject>(&alive_), session = this, released] {
                if (alive && session->id_ == released)
                    session->finish();
            },
            Qt::QueuedConnection);
    }
}

void DictationSession::escapePressed()
{
    QMetaObject::invokeMethod(
        &alive_,
        [alive = QPointer<QObject>(&alive_), session = this, pressedDuring = id_] {
            if (alive && session->id_ == pressedDuring)
                session->cancel();
        },
        Qt::QueuedConnection);
}

void DictationSession::cancel()
{
    peers_->commands.answerConfirmation(false);
    if (ModelComparison* lab = peers_->lab.made(); lab && lab->busy())
        lab->cancel();
    id_.reset();
    operation_.cancel();
    operation_ = {};
    stopRecordingMachinery();
    services_.desktop.sound->stopAll();
    state_.phase = SessionPhase::idle;
    state_.elapsed = 0;
    target_.reset();
    fields_.cloud.reset();
    fields_.cleanupOptions = CleanupOptions();
    fields_.prompt.clear();
    fields_.localPrompt.clear();
    state_.sessionIsDeviceAction = false;
    hotkeyID_.reset();
    hotkeyOwnsComparison_ = false;
    if (hub_) {
        hub_->clearResult();
        hub_->hide();
    }
}

void DictationSession::endForQuit()
{
    std::optional<Transcript> words = std::exchange(unsavedWords_, std::nullopt);
    const bool finishing = words && id_ == words->id;
    cancel();
    // The library takes the note at once and writes it with the writes that the end of the app waits for.
    if (finishing)
        (void)peers_->notes.keepNote(*words);
}

void DictationSession::releaseUnsavedWords(const QUuid& id)
{
    if (unsavedWords_ && unsavedWords_->id == id)
        unsavedWords_.reset();
}

void DictationSession::fail(const QString& sentence, const QUuid& id)
{
    if (!id_ || *id_ != id)
        return;
    stopRecordingMachinery();
    services_.account.capture(QStringLiteral("dictation_failed"), {.route = rawValue(fields_.mode)});
    commandContext_ = {};
    if (state_.sessionIsDeviceAction)
        peers_->commands.commandEnded(sentence);
    state_.phase = SessionPhase::failed;
    state_.message = sentence;
    endOverlay(3.0, id);
}

void DictationSession::endOverlay(double seconds, QUuid id)
{
    spawn([](QPointer<QObject> alive, DictationSession* session, double seconds, QUuid id) -> Task<void> {
        co_await sleepFor(Clock::Duration(qint64(seconds * 1000)));
        if (alive && session->id_ == id && !isActive(session->state_.phase) && session->hub_)
            session->hub_->hide();
    }(QPointer<QObject>(&alive_), this, seconds, id));
}

void DictationSession::cycleDictationTone()
{
    if (isActive(state_.phase))
        return;
    const DictationTone next = state_.dictationTone.get() == DictationTone::casual ? DictationTone::normal
        : state_.dictationTone.get() == DictationTone::normal                      ? DictationTone::formal
                                                                                   : DictationTone::casual;
    state_.dictationTone = next;
    const QString name = toneName(next);
    state_.message = QStringLiteral("Tone: ") + name;
    if (peers_->onboarding.active())
        return;
    const QUuid id = QUuid::createUuid();
    id_ = id;
    state_.sessionIsDeviceAction = false;
    state_.overlayNotice = name;
    state_.phase = SessionPhase::complete;
    if (hub_)
        hub_->showTone();
    endOverlay(1.2, id);
}

} // namespace zindle
