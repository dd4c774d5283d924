/*
 * Builds the program's services, window and tray menu around one Desktop, starts them, and decides
 * how the program ends. The constructor wires the objects together; start() then brings up the
 * tray, updater, account and store before it creates the recording panel and shows the window. A
 * quit goes through requestQuit(), which ends at once or asks first, and then terminate(). Leaving
 * the event loop leads to willTerminate(), where the store prepares to quit.
 */
#include "AppDelegate.h"

#include "AppStore/CommandRouting.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "Kit/BrandMark.h"
#include "Kit/InterfaceEnvironment.h"
#include "Platform/SecretStore.h"
#include "Storage/AppPaths.h"
#include "Views/MainView.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace zindle {

// Members are built in the order the header declares them, whatever the order of this list. The
// declarations must therefore keep desktop_ first and each service ahead of those that read it
// here, such as settings_ before endpoints_ and endpoints_ before api_.
AppDelegate::AppDelegate(Desktop desktop)
    : desktop_(std::move(desktop)),
      commands_(desktop_),
      settings_(SettingsFile::standardPath()),
      endpoints_(ServiceEndpoints::read(settings_)),
      keychain_(*desktop_.secrets),
      api_(endpoints_, keychain_),
      analytics_(api_, settings_, endpoints_.analytics),
      account_(api_, analytics_),
      accountJoin_(account_, api_, analytics_, settings_),
      modelsSetup_{.modelsRoot = AppPaths::modelsFolder(), .hub = endpoints_.modelHub},
      models_(modelsSetup_),
      store_(AppStore::Services{.desktop = desktop_,
          .settings = settings_,
          .keychain = keychain_,
          .account = accountJoin_,
          .local = models_,
          .historyPath = AppPaths::historyFile(),
          .commands = &commands_.services(),
          .makeComparison = [this] { return makeComparison(); }}),
      updateAvailability_(UpdateConfiguration::current()),
      updater_(updateAvailability_.available
              ? std::make_unique<Updater>(updateAvailability_, QCoreApplication::applicationVersion(), settings_)
              : nullptr),
      updates_(updater_.get(), updateAvailability_),
      window_(store_, &settings_),
      menu_(
          store_, store_.session(), store_.library(), store_.noteProjects(), store_.keys(), store_.localModels(),
          [this] { window_.present(); }, [this] { requestQuit(); }, &updates_)
{
    InterfaceEnvironment::current().follow(desktop_.appearance.get(), desktop_.screens.get());
    store_.reopenWindow = [this] { window_.present(); };
    describeProgram(window_.view()->windowState());
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::willTerminate);
    // Coming back to the app is when the user may have changed a permission.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Activations that arrive before start() has finished are ignored, since the store may not
        // be running yet.
        if (state == Qt::ApplicationActive && started_)
            store_.refreshPermissions();
    });
}

AppDelegate::~AppDelegate()
{
    // The hub goes before the controller that points to it.
    store_.session().setHub(nullptr);
    // The controller joins its tasks as it goes; one waiting for a keyring that does not answer must not hold up
    // the end of the process.
    desktop_.secrets->abandon();
}

void AppDelegate::describeProgram(WindowState& pages)
{
    // The two pack sizes are copied once, while the bytes left are asked for at each call because
    // they shrink during a download. The pages get plain pointers to members, so they must not use
    // them after this object is gone.
    const LocalModels::PackFigures pack = models_.packFigures();
    pages.localPackBytesLeft = [this] { return models_.bytesToDownload(); };
    pages.localPackDiskBytes = pack.diskBytes;
    pages.localPackMemoryBytes = pack.memoryBytes;
    pages.account = &account_;
    pages.updates = &updates_;
    pages.analytics = &analytics_;
}

void AppDelegate::start()
{
    tray_.setContextMenu(menu_.menu());
    tray_.setToolTip(QStringLiteral("Zindle"));
    InterfaceEnvironment& environment = InterfaceEnvironment::current();
    tray_.setIcon(BrandMark::menuIcon(environment.darkAppearance()));
    connect(&environment, &InterfaceEnvironment::changed, this,
        [this, &environment] { tray_.setIcon(BrandMark::menuIcon(environment.darkAppearance())); });
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a plain click; the other ways of activating the icon are left alone here.
        if (reason == QSystemTrayIcon::Trigger)
            showWindow();
    });
    // Without a tray the window stays reachable by starting Zindle again.
    tray_.show();
    QApplication::setWindowIcon(QIcon(BrandMark::emblem()));
    // updater_ is null when this build cannot update. The refresh follows the start so that the
    // status is read from an updater already started.
    if (updater_) {
        updater_->start();
        updates_.refresh();
    }
    account_.start();
    store_.start();
    // "Shortcut listening" is logged when the desktop confirms it, which on Wayland comes later.
    if (!store_.hotkeyActive)
        qCInfo(lifecycleLog, "Shortcut unavailable for now: %s", qUtf8Printable(store_.hotkeyProblem.get()));
    // The panel comes after the store's start, and started_ is set last, which lets activations
    // refresh permissions from here on.
    createHub();
    started_ = true;
    window_.present();
}

void AppDelegate::createHub()
{
    HubServices services{*desktop_.screens, store_.waveform(),
        [this](const QString& text) {
            // The copy runs first, and the panel is then told what the library's copied value
            // holds after it.
            store_.library().copy(text);
            return store_.library().copied.get();
        },
        [this](const ClipboardEntry& entry) { store_.library().insertClipboard(entry); }, store_.commands().fileDump()};
    hub_ = std::make_unique<RecordingPanel>(
        HubSubjects{store_, store_.session(), store_.library()}, std::move(services), false);
    // hub_ owns the panel and the session is just pointed to it, which is why the destructor
    // clears that pointer before members go.
    store_.session().setHub(hub_.get());
}

std::unique_ptr<ModelComparison> AppDelegate::makeComparison()
{
    auto lab = std::make_unique<ModelComparison>(models_,
        ComparisonServices{*desktop_.microphone, *desktop_.sound, settings_, endpoints_,
            QCoreApplication::applicationDirPath() + QStringLiteral("/QuomiCompare"), modelsSetup_,
            [this](QString proposedName) { return chooseExportFile(std::move(proposedName)); }});
    // Ownership passes to the caller; lab_ merely observes the lab so that mayQuitNow() can ask
    // whether it is busy.
    lab_ = lab.get();
    return lab;
}

Task<std::optional<QString>> AppDelegate::chooseExportFile(QString proposedName)
{
    // The window installs the panel; while it has none, there is nowhere to ask.
    if (!store_.chooseFile)
        co_return std::nullopt;
    // The name is taken by value because this coroutine may be suspended while the user chooses,
    // long after the caller's string has gone.
    co_return co_await store_.chooseFile({.title = QStringLiteral("Export results"), .saveAs = proposedName});
}

void AppDelegate::showWindow()
{
    qCInfo(lifecycleLog, "Window requested");
    store_.showWindow();
}

// Four things hold back a quit: notes held only in memory, a credentials request in progress, an
// active dictation session and a busy comparison lab.
bool AppDelegate::mayQuitNow() const
{
    return !store_.library().holdsUnsavedNotes() && !store_.keys().credentialsBusy &&
        !isActive(store_.sessionState().phase) && !(lab_ && lab_->busy());
}

void AppDelegate::requestQuit()
{
    // Emitted before the check, so directly connected listeners have already run when mayQuitNow()
    // looks at the state.
    Q_EMIT store_.quitRequested();
    if (mayQuitNow()) {
        terminate();
        return;
    }
    askBeforeQuitting();
}

void AppDelegate::askBeforeQuitting()
{
    // A second request brings the open question forward instead of stacking another one.
    if (quitQuestion_) {
        quitQuestion_->raise();
        quitQuestion_->activateWindow();
        return;
    }
    auto* question = new QMessageBox;
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setIcon(QMessageBox::Warning);
    question->setTextFormat(Qt::PlainText);
    // The title and the detail are chosen separately. With an unlock request open and unsaved
    // notes as well, the title speaks of the request and the detail of the notes.
    question->setText(store_.keys().credentialsBusy ? QStringLiteral("An unlock request is still open")
                                                    : QStringLiteral("Keep Zindle open?"));
    question->setInformativeText(store_.library().holdsUnsavedNotes()
            ? QStringLiteral(
                  "Some notes are only in memory. Unlock saved notes in General before quitting to keep them.")
            : QStringLiteral("Zindle is still working. Quitting will cancel the current operation."));
    QPushButton* keep = question->addButton(QStringLiteral("Keep Open"), QMessageBox::RejectRole);
    QPushButton* quit = question->addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
    // Enter and Escape both keep the program running; quitting takes a deliberate choice of the
    // other button.
    question->setDefaultButton(keep);
    question->setEscapeButton(keep);
    // Shown without a loop of its own: the app keeps dictating while the question waits.
    connect(question, &QMessageBox::buttonClicked, this, [this, quit](QAbstractButton* button) {
        if (button == quit)
            terminate();
    });
    quitQuestion_ = question;
    question->open();
}

void AppDelegate::terminate()
{
    // Further calls do nothing once the exit is under way.
    if (terminating_)
        return;
    terminating_ = true;
    // Not quit(): that first asks every window to close, and the main window only hides when closed, which would
    // cancel the quit.
    QCoreApplication::exit(0);
}

void AppDelegate::willTerminate()
{
    // Tied to aboutToQuit rather than called by terminate(), so it also runs when something else
    // ends the event loop.
    store_.prepareToQuit();
}

} // namespace zindle
