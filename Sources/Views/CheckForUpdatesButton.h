#pragma once
// The "Check for Updates…" command, for the tray menu and the window: enabled unless an updater exists that cannot
// check now, and when chosen it asks the update status to check and shows the outcome's sentence in a small window
// of its own, with a way to the newer release's page when there is one. Without an updater the check only says why
// this build cannot update. Main thread.

#include "Support/Async/Spawn.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>

namespace zindle {

class UpdateStatus;
struct UpdateCheckResult;

class CheckForUpdatesButton final : public QAction
{
    Q_OBJECT
public:
    CheckForUpdatesButton(UpdateStatus& status, QObject* parent = nullptr);
    ~CheckForUpdatesButton() override;

    // The window that shows the last check's outcome, while it is open.
    QMessageBox* outcome() const { return outcome_; }

private:
    void refresh();
    Task<void> check();
    void show(const UpdateCheckResult& result);

    UpdateStatus& status_;
    Spawned<void> checking_;
    QPointer<QMessageBox> outcome_;
};

} // namespace zindle
