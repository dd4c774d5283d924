/*
 * Runs the update check as a spawned task and shows its result in a message box that does not
 * block the program. The task handle keeps a second check from starting, and a guarded pointer
 * follows the box, which may be closed at any time.
 */
#include "Views/CheckForUpdatesButton.h"

#include "Account/UpdateStatus.h"
#include "Views/Watch.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace zindle {

CheckForUpdatesButton::CheckForUpdatesButton(UpdateStatus& status, QObject* parent)
    : QAction(QStringLiteral("Check for Updates\u2026"), parent), status_(status)
{
    connect(this, &QAction::triggered, this, [this] {
        // One check at a time: choosing it again meanwhile only waits for the same outcome.
        if (checking_ && !checking_.isDone())
            return;
        checking_ = spawn(check());
    });
    watch(this, [this] { refresh(); }, status.canCheckForUpdates);
    refresh();
}

CheckForUpdatesButton::~CheckForUpdatesButton()
{
    // The box has no parent, so it is deleted here; if the user closed it already, the guarded
    // pointer is null and the delete does nothing.
    checking_.cancel();
    delete outcome_;
}

void CheckForUpdatesButton::refresh()
{
    setEnabled(!status_.hasUpdater() || status_.canCheckForUpdates);
}

Task<void> CheckForUpdatesButton::check()
{
    // The action may be destroyed while the check is awaited, so no member is touched afterwards
    // until this pointer proves it alive.
    const QPointer<CheckForUpdatesButton> self(this);
    const UpdateCheckResult result = co_await status_.checkForUpdates();
    if (self)
        show(result);
}

void CheckForUpdatesButton::show(const UpdateCheckResult& result)
{
    delete outcome_;
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Zindle"));
    box->setTextFormat(Qt::PlainText);
    box->setText(result.sentence);
    box->addButton(QMessageBox::Close);
    if (result.newer) {
        // Copied, because the result belongs to check() and is gone while the box is still open.
        const QUrl page = result.newer->page;
        QPushButton* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
    }
    outcome_ = box;
    // Without a loop of its own: dictation goes on while the window is open.
    box->open();
}

} // namespace zindle
