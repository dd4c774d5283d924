// How a session ends without delivering: cancelled (nothing is kept and nothing is said) or failed (the sentence
// is shown and the hub closes after a while). Also the staleness test every late piece of a session asks, and the
// double tap that changes the tone.

#include "AppStore/AppStore.h"

#include "AppStore/AccountLink.h"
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

bool AppStore::valid(const QUuid& id, const std::stop_token& token) const
{
    return sessionID_ && *sessionID_ == id && !token.stop_requested();
}

void AppStore::stopRecordingMachinery()
{
    earlyCleanup_->cancel();
    if (const std::shared_ptr<EarlyTranscription> early = std::exchange(earlyTranscription_, nullptr))
        early->cancel();
    audio_->stop();
    endLiveSpeech();
    if (recordingClock_ != 0) {
        Clock::current().cancel(recordingClock_);
        recordingClock_ = 0;
    }
}

void AppStore::cancel()
{
    answerCommandConfirmation(false);
    if (comparison_ && comparison_->busy())
        comparison_->cancel();
    sessionID_.reset();
    operation_.cancel();
    operation_ = {};
    stopRecordingMachinery();
    services_.desktop.sound->stopAll();
    phase = SessionPhase::idle;
    elapsed = 0;
    target_.reset();
    sessionCloud_.reset();
    sessionCleanupOptions_ = CleanupOptions();
    sessionPrompt_.clear();
    sessionLocalPrompt_.clear();
    sessionIsDeviceAction = false;
    hotkeySessionID_.reset();
    hotkeyOwnsComparison_ = false;
    if (hub_) {
        hub_->clearResult();
        hub_->hide();
    }
}

void AppStore::prepareToQuit()
{
    cancel();
    inserter_->warmupScheduler().cancelAll();
    inserter_->finishPendingPaste();
    library_.retryUnsavedNote();
}

void AppStore::fail(const QString& sentence, const QUuid& id)
{
    if (!sessionID_ || *sessionID_ != id)
        return;
    stopRecordingMachinery();
    services_.account.capture(QStringLiteral("dictation_failed"), {.route = rawValue(sessionMode_)});
    commandContext_ = {};
    if (sessionIsDeviceAction)
        commands_->lastDeviceActionResult = sentence;
    phase = SessionPhase::failed;
    message = sentence;
    endOverlay(3.0, id);
}

void AppStore::endOverlay(double seconds, QUuid id)
{
    spawnOwn([](QPointer<AppStore> store, double seconds, QUuid id) -> Task<void> {
        co_await sleepFor(Clock::Duration(qint64(seconds * 1000)));
        if (store && store->sessionID_ == id && !isActive(store->phase) && store->hub_)
            store->hub_->hide();
    }(QPointer<AppStore>(this), seconds, id));
}

void AppStore::cycleDictationTone()
{
    if (isActive(phase))
        return;
    const DictationTone next = dictationTone.get() == DictationTone::casual ? DictationTone::normal
        : dictationTone.get() == DictationTone::normal                      ? DictationTone::formal
                                                                            : DictationTone::casual;
    dictationTone = next;
    const QString name = toneName(next);
    message = QStringLiteral("Tone: ") + name;
    if (onboardingActive_)
        return;
    const QUuid id = QUuid::createUuid();
    sessionID_ = id;
    sessionIsDeviceAction = false;
    overlayNotice = name;
    phase = SessionPhase::complete;
    if (hub_)
        hub_->showTone();
    endOverlay(1.2, id);
}

} // namespace zindle
