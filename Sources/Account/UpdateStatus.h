#pragma once
// What the interface shows of app updates: whether a check can start now, whether checks happen by themselves, when
// the last one was, and a newer release when one was found. It mirrors an updater, or, in a build that cannot
// update, holds only the reason. Main thread.

#include "Account/UpdateConfiguration.h"
#include "Account/Updater.h"

#include "Core/Published.h"

#include <QObject>
#include <QPointer>

namespace zindle {

class UpdateStatus : public QObject
{
    Q_OBJECT
public:
    // `updater` may be null: there is none in a build without updates, nor in a window made without one.
    UpdateStatus(Updater* updater, UpdateAvailability availability);

    Published<bool> canCheckForUpdates{false};
    Published<bool> automaticallyChecksForUpdates{false};
    Published<std::optional<QDateTime>> lastCheckDate;
    Published<std::optional<UpdateRelease>> newer;

    bool hasUpdater() const { return !updater_.isNull(); }
    const UpdateAvailability& availability() const { return availability_; }

    // Copies the updater's state into the published values.
    void refresh();
    // Asks the updater to check; without one, the result is the reason updates are unavailable.
    Task<UpdateCheckResult> checkForUpdates();
    // Written back from the interface's switch.
    void setAutomaticallyChecksForUpdates(bool on);

private:
    QPointer<Updater> updater_;
    UpdateAvailability availability_;
};

} // namespace zindle
