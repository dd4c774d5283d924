// Where the next dictation runs, when the app counts as offline, the automatic route, and keeping the local models
// loaded while a dictation may need them.

#include "AppStore/AppStore.h"

#include "AppStore/ComparisonEntry.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/SessionState.h"
#include "Comparison/ModelComparison.h"
#include "Support/Async/Clock.h"

namespace zindle {

bool AppStore::networkOffline() const
{
    const QDateTime now = Clock::current().currentDateTime();
    if (networkPathOffline)
        return true;
    if (cloudRetryAfter.get() && *cloudRetryAfter.get() > now)
        return true;
    return session_->cleanupHealth().requiresLocal(now);
}

ProcessingMode AppStore::nextDictationMode() const
{
    return automaticOfflineFallback ? ProcessingMode::local : mode.get();
}

ProcessingMode AppStore::activeDictationMode() const
{
    return isActive(sessionState().phase) ? session_->fields().mode : nextDictationMode();
}

bool AppStore::canAutoRoute() const
{
    return localModels_->modelsInstalled && localModels_->cleanupInstalled && cloudCleanupAvailable();
}

void AppStore::modeChanged(ProcessingMode next)
{
    const ProcessingMode previous = std::exchange(previousMode_, next);
    if (next == ProcessingMode::local && previous != ProcessingMode::local && isActive(sessionState().phase)) {
        session_->cancel();
        sessionState().message = QStringLiteral("Switched to Local Only. The previous recording was cancelled.");
    }
    residencyChanged();
}

void AppStore::residencyChanged()
{
    spawnOwn(updateResidency());
}

Task<void> AppStore::updateResidency()
{
    // The lab holds the models it compares while it records or runs.
    if (const ModelComparison* lab = comparison_->made(); lab && lab->busy())
        co_return;
    const bool speechOnly = isActive(sessionState().phase) && sessionState().sessionIsDeviceAction &&
        session_->fields().mode == ProcessingMode::local;
    const bool keep = automaticOfflineFallback || nextDictationMode() == ProcessingMode::local || speechOnly;
    co_await localModels_->keepLoaded(keep, speechOnly);
}

} // namespace zindle
