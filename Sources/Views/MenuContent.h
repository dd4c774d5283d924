#pragma once
// The tray icon's menu: what the app is doing, starting, finishing and cancelling a dictation without the shortcut,
// the scratchpad, the last dictations to copy again, a new project, the window, an update check, and quitting. It is
// built once and its actions are updated in place on every change it follows, because a menu exported over D-Bus may
// never say that it is about to show. Main thread.

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace zindle {

class AppShared;
class LocalModelsState;
class ProviderKeys;
class NoteProjects;
class NotesLibrary;
class DictationSession;
class CheckForUpdatesButton;
class UpdateStatus;

class MenuContent final : public QObject
{
    Q_OBJECT
public:
    // `openWindow` brings the main window forward; `quit` ends the app. Without the app's `updates`, the update check
    // only says why this build cannot update.
    MenuContent(AppShared& app, DictationSession& session, NotesLibrary& library, NoteProjects& projects,
        ProviderKeys& keys, LocalModelsState& localModels, std::function<void()> openWindow, std::function<void()> quit,
        UpdateStatus* updates = nullptr, QObject* parent = nullptr);
    ~MenuContent() override;

    QMenu* menu() const { return menu_.get(); }

    QAction* status() const { return status_; }
    QAction* project() const { return project_; }
    QAction* startOrFinish() const { return startOrFinish_; }
    QAction* cancel() const { return cancel_; }
    QMenu* recent() const { return recent_; }
    CheckForUpdatesButton* checkForUpdates() const { return checkForUpdates_; }
    QAction* hint() const { return hint_; }
    QAction* quitAction() const { return quit_; }

private:
    void refresh();
    void refreshRecent();

    AppShared& app_;
    DictationSession& session_;
    NotesLibrary& library_;
    NoteProjects& projects_;
    ProviderKeys& keys_;
    LocalModelsState& localModels_;
    std::function<void()> openWindow_;
    std::unique_ptr<UpdateStatus> ownUpdates_;
    std::unique_ptr<QMenu> menu_;
    QAction* status_;
    QAction* project_;
    QAction* startOrFinish_;
    QAction* cancel_;
    QMenu* recent_;
    CheckForUpdatesButton* checkForUpdates_;
    QAction* hint_;
    QAction* quit_;
};

} // namespace zindle
