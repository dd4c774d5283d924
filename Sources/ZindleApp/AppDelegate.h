#pragma once
// The app as a whole: it owns the desktop's services, the settings, the one controller, the hub, the updater and the
// tray icon, starts them, and guards quitting while work, a busy comparison lab or notes that are only in memory
// would be lost. Lives as
// long as the process. Main thread.

#include "Joins.h"
#include "LinuxDesktop.h"

#include "Account/CustomerAPI.h"
#include "Account/CustomerAccount.h"
#include "Account/ProductAnalytics.h"
#include "Account/UpdateConfiguration.h"
#include "Account/UpdateStatus.h"
#include "Account/Updater.h"
#include "AppStore/AppStore.h"
#include "Comparison/ModelComparison.h"
#include "Hub/RecordingPanel.h"
#include "Platform/Desktop.h"
#include "Speech/Local/LocalModels.h"
#include "Storage/KeychainStore.h"
#include "Storage/ServiceEndpoints.h"
#include "Storage/SettingsFile.h"
#include "Views/MainWindow.h"
#include "Views/MenuContent.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

class QMessageBox;

namespace zindle {

struct WindowState;

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(Desktop desktop);
    ~AppDelegate() override;

    // The normal start: the tray icon, the updater, the controller, then the hub.
    void start();
    void showWindow();
    // Quitting from the tray: at once when nothing would be lost, else after the user confirms.
    void requestQuit();
    // Ending without a question, as the desktop's session or SIGTERM asks.
    void terminate();

    // What a developer mode runs on, in place of start().
    AppStore& store() { return store_; }
    Desktop& desktop() { return desktop_; }
    const ServiceEndpoints& endpoints() const { return endpoints_; }
    UpdateStatus& updates() { return updates_; }
    // Tells a main window's pages what the program holds beside the controller: the local pack's sizes, the
    // account, the update status and the usage sharing.
    void describeProgram(WindowState& pages);

private:
    // Creates the hub and hands it to the controller.
    void createHub();
    // The comparison lab on the real microphone, speakers, services and runner, exporting through the window.
    std::unique_ptr<ModelComparison> makeComparison();
    Task<std::optional<QString>> chooseExportFile(QString proposedName);
    bool mayQuitNow() const;
    void askBeforeQuitting();
    void willTerminate();

    Desktop desktop_;
    LinuxCommandServices commands_;
    SettingsFile settings_;
    ServiceEndpoints endpoints_;
    KeychainStore keychain_;
    CustomerAPI api_;
    ProductAnalytics analytics_;
    CustomerAccount account_;
    AccountJoin accountJoin_;
    LocalModelsSetup modelsSetup_;
    LocalModels models_;
    AppStore store_;
    UpdateAvailability updateAvailability_;
    // Made unstarted, and only in a build that can update; the normal start starts it.
    std::unique_ptr<Updater> updater_;
    UpdateStatus updates_;
    // Made by the normal start: a developer mode shows hubs of its own.
    std::unique_ptr<RecordingPanel> hub_;
    MainWindow window_;
    MenuContent menu_;
    QSystemTrayIcon tray_;
    QPointer<ModelComparison> lab_; // the store's, once made
    QPointer<QMessageBox> quitQuestion_;
    bool terminating_ = false;
    bool started_ = false;
};

} // namespace zindle
