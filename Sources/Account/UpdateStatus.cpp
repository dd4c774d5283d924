/*
 * Copies an updater's getters into published values, at construction and again at each changed
 * signal, and passes the interface's requests on to it. A setting changed here comes back to the
 * published value through the updater's own signal.
 */
#include "Account/UpdateStatus.h"

using namespace Qt::StringLiterals;

namespace zindle {

UpdateStatus::UpdateStatus(Updater* updater, UpdateAvailability availability)
    : updater_(updater), availability_(std::move(availability))
{
    if (updater_) {
        connect(updater_, &Updater::changed, this, &UpdateStatus::refresh);
        // Initial values only: observers of a published value never hear of its construction.
        canCheckForUpdates.initialize(updater_->canCheckForUpdates());
        automaticallyChecksForUpdates.initialize(updater_->automaticallyChecksForUpdates());
        lastCheckDate.initialize(updater_->lastCheckDate());
        newer.initialize(updater_->newer());
    }
}

void UpdateStatus::refresh()
{
    // The QPointer turns null once the updater is destroyed; the values last copied then stay.
    if (!updater_)
        return;
    canCheckForUpdates = updater_->canCheckForUpdates();
    automaticallyChecksForUpdates = updater_->automaticallyChecksForUpdates();
    lastCheckDate = updater_->lastCheckDate();
    newer = updater_->newer();
}

Task<UpdateCheckResult> UpdateStatus::checkForUpdates()
{
    // Without an updater, the sentence depends on whether this build could update at all.
    if (!updater_)
        co_return UpdateCheckResult{.sentence = availability_.available
                ? u"Zindle checks for updates once it has started."_s
                : availability_.reason};
    co_return co_await updater_->checkForUpdates();
}

void UpdateStatus::setAutomaticallyChecksForUpdates(bool on)
{
    if (updater_)
        updater_->setAutomaticallyChecksForUpdates(on);
}

} // namespace zindle
