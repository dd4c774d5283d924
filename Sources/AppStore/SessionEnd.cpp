// How a session ends without delivering: cancelled (nothing is kept and nothing is said) or failed (the sentence
// is shown and the hub closes after a while). Also the staleness test every late piece of a session asks, and the
// double tap that changes the tone.

#include "AppStore/DictationSession.h"

#include "AppStore/AccountLink.h"
#include "AppStore/AppStore.h"
#include "AppStore/CommandRouting.h"
#include "AppStore/HubLink.h"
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
        host_.releaseComparison();
        return;
    }
    // The release belongs to the session the key started; it finishes that one only, on the next turn.
    if (const std::optional<QUuid> released = std::exchange(hotkeyID_, std::nullopt)) {
        QMetaObject::invokeMethod(
            &store_,
            [store = QPointer(&store_), session = this, released] {
                if (store && session->id_ == released)
                    session->finish();
            },
            Qt::QueuedConnection);
    }
}

void DictationSession::escapePressed()
{
    QMetaObject::invokeMethod(
        &store_,
        [store = QPointer(&store_), session = this, pressedDuring = id_] {
            if (store && session->id_ == pressedDuring)
                session->cancel();
        },
        Qt::QueuedConnection);
}

void DictationSession::cancel()
{
    store_.answerCommandConfirmation(false);
    if (ModelComparison* lab = host_.madeComparison(); lab && lab->busy())
        lab->cancel();
    id_.reset();
    operation_.cancel();
    operation_ = {};
    stopRecordingMachinery();
    services_.desktop.sound->stopAll();
    store_.phase = SessionPhase::idle;
    store_.elapsed = 0;
    target_.reset();
    fields_.cloud.reset();
    fields_.cleanupOptions = CleanupOptions();
    fields_.prompt.clear();
    fields_.localPrompt.clear();
    store_.sessionIsDeviceAction = false;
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
        (void)host_.save(*words);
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
    if (store_.sessionIsDeviceAction)
        store_.commands().lastDeviceActionResult = sentence;
    store_.phase = SessionPhase::failed;
    store_.message = sentence;
    endOverlay(3.0, id);
}

void DictationSession::endOverlay(double seconds, QUuid id)
{
    spawn([](QPointer<AppStore> store, DictationSession* session, double seconds, QUuid id) -> Task<void> {
        co_await sleepFor(Clock::Duration(qint64(seconds * 1000)));
        if (store && session->id_ == id && !isActive(store->phase) && session->hub_)
            session->hub_->hide();
    }(QPointer(&store_), this, seconds, id));
}

void DictationSession::cycleDictationTone()
{
    if (isActive(store_.phase))
        return;
    const DictationTone next = store_.dictationTone.get() == DictationTone::casual ? DictationTone::normal
        : store_.dictationTone.get() == DictationTone::normal                      ? DictationTone::formal
                                                                                   : DictationTone::casual;
    store_.dictationTone = next;
    const QString name = toneName(next);
    store_.message = QStringLiteral("Tone: ") + name;
    if (store_.onboardingActive())
        return;
    const QUuid id = QUuid::createUuid();
    id_ = id;
    store_.sessionIsDeviceAction = false;
    store_.overlayNotice = name;
    store_.phase = SessionPhase::complete;
    if (hub_)
        hub_->showTone();
    endOverlay(1.2, id);
}

} // namespace zindle
