#pragma once
// The app as a whole: it owns the desktop's services, the settings, the one controller and the tray icon, starts
// the controller, and guards quitting while work or notes that are only in memory would be lost. Lives as long as
// the process. Main thread.

#include "AbsentServices.h"

#include "AppStore/AppStore.h"
#include "Platform/Desktop.h"
#include "Storage/SettingsFile.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

class QMessageBox;

namespace zindle {

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(Desktop desktop);
    ~AppDelegate() override;

    // The normal start: the tray icon, then the controller.
    void start();
    void showWindow();
    // Quitting from the tray: at once when nothing would be lost, else after the user confirms.
    void requestQuit();
    // Ending without a question, as the desktop's session or SIGTERM asks.
    void terminate();

private:
    bool mayQuitNow() const;
    void askBeforeQuitting();
    void willTerminate();

    Desktop desktop_;
    SettingsFile settings_;
    AbsentAccount account_;
    AbsentLocalModels local_;
    AppStore store_;
    QMenu menu_;
    QSystemTrayIcon tray_;
    QPointer<QMessageBox> quitQuestion_;
    bool terminating_ = false;
};

} // namespace zindle
