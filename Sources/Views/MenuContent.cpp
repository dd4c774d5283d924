/*
 * Builds the tray menu once and wires its actions to the dictation session, the note library, the
 * projects and the window. From then on the actions stay and their texts, visibility and enabled
 * state follow the watched values: one refresh covers the status, project, start, cancel and hint
 * lines, the other rebuilds the submenu of recent dictations. Clicks go out to the session or the
 * store, whose changed values come back through the watches, so no handler updates the menu
 * itself.
 */
#include "Views/MenuContent.h"

#include "Account/UpdateConfiguration.h"
#include "Account/UpdateStatus.h"
#include "AppStore/AppShared.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "Core/NoteLibrary.h"
#include "Support/Text/Characters.h"
#include "Views/CheckForUpdatesButton.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QMenu>

namespace zindle {

namespace {

// The limit applies to the title in the submenu alone; choosing the entry copies the whole
// dictation.
constexpr qsizetype recentTitleCharacters = 50;

// The phases in which a dictation is under way. In any other phase a new one can be started and
// there is nothing to cancel.
bool active(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

} // namespace

MenuContent::MenuContent(AppShared& app, DictationSession& session, NotesLibrary& library, NoteProjects& projects,
    ProviderKeys& keys, LocalModelsState& localModels, std::function<void()> openWindow, std::function<void()> quit,
    UpdateStatus* updates, QObject* parent)
    : QObject(parent),
      app_(app),
      session_(session),
      library_(library),
      projects_(projects),
      keys_(keys),
      localModels_(localModels),
      openWindow_(std::move(openWindow)),
      menu_(std::make_unique<QMenu>())
{
    // The update button is made from this object and belongs to the menu. ownUpdates_ is declared
    // before menu_ and so destroyed after it, which keeps the status alive as long as the button.
    if (!updates) {
        ownUpdates_ = std::make_unique<UpdateStatus>(nullptr, UpdateConfiguration::current());
        updates = ownUpdates_.get();
    }
    QMenu* menu = menu_.get();
    status_ = menu->addAction(QString());
    status_->setEnabled(false);
    project_ = menu->addAction(QString());
    project_->setEnabled(false);
    menu->addSeparator();
    startOrFinish_ = menu->addAction(QString());
    // The phase is read at the click, so the action does what the session needs then. A click
    // leaves no key held down, hence the hands-free start.
    connect(startOrFinish_, &QAction::triggered, this, [this] {
        if (app_.sessionState().phase.get() == SessionPhase::recording)
            session_.finish();
        else
            session_.begin({.handsFree = true});
    });
    cancel_ = menu->addAction(QStringLiteral("Cancel dictation"));
    connect(cancel_, &QAction::triggered, this, [this] { session_.cancel(); });
    connect(menu->addAction(QStringLiteral("Scratchpad")), &QAction::triggered, this, [this] {
        app_.section = QStringLiteral("Scratchpad");
        app_.showWindow();
    });
    recent_ = menu->addMenu(QStringLiteral("Recent dictations"));
    connect(menu->addAction(QStringLiteral("New project")), &QAction::triggered, this, [this] {
        // The window comes forward first, because the sheet for a new project opens on it.
        openWindow_();
        projects_.requestProject();
    });
    connect(menu->addAction(QStringLiteral("Open Zindle")), &QAction::triggered, this, [this] { openWindow_(); });
    checkForUpdates_ = new CheckForUpdatesButton(*updates, menu);
    menu->addAction(checkForUpdates_);
    menu->addSeparator();
    hint_ = menu->addAction(QString());
    hint_->setEnabled(false);
    quit_ = menu->addAction(QStringLiteral("Quit Zindle"));
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit_, &QAction::triggered, this, [quit = std::move(quit)] { quit(); });

    // Not all of these are read by refresh() directly. A value that a text or an enabled state
    // comes to depend on must be added here, or the menu stays stale until another one changes.
    watch(
        this, [this] { refresh(); }, app.sessionState().phase, app.sessionState().sessionIsDeviceAction,
        projects.summarizing, library.projects, library.activeProjectID, app.heldShortcut, app.mode,
        app.automaticOfflineFallback, localModels.modelsInstalled, keys.keySaved, app.streamingEnabled,
        app.streamingProvider, keys.streamingKeySaved, keys.openAIKeySaved, keys.elevenLabsKeySaved,
        app.accountSignedIn);
    watch(this, [this] { refreshRecent(); }, app.sessionState().recentDictations);
    refresh();
    refreshRecent();
}

MenuContent::~MenuContent() = default;

void MenuContent::refresh()
{
    const SessionPhase phase = app_.sessionState().phase;
    status_->setText(menuTitle(app_.statusTitle()));
    const std::optional<NoteProject> project = projects_.activeProject();
    project_->setVisible(project.has_value());
    if (project)
        project_->setText(menuTitle(QStringLiteral("Project: ") + project->name));
    const bool recording = phase == SessionPhase::recording;
    startOrFinish_->setText(recording ? QStringLiteral("Finish dictation") : QStringLiteral("Start dictation"));
    // While recording the action finishes, at rest it starts, and between the two, as in
    // transcribing, it is disabled. A running project summary disables it in each case.
    startOrFinish_->setEnabled((recording || !active(phase)) && !projects_.summarizing);
    cancel_->setVisible(active(phase));
    hint_->setText(QStringLiteral("Hold ") + shortcutLabel(app_.heldShortcut) + QStringLiteral(" to dictate"));
}

void MenuContent::refreshRecent()
{
    // Clearing deletes the old actions, which the submenu owns, and their connections go with
    // them.
    recent_->clear();
    const std::vector<Transcript>& recent = app_.sessionState().recentDictations;
    for (size_t i = 0; i < std::min<size_t>(3, recent.size()); ++i) {
        const QString text = recent[i].text;
        QAction* item = recent_->addAction(menuTitle(leftCharacters(text, recentTitleCharacters)));
        // The handler keeps the text itself, not its position, so a click copies the entry that
        // the title shows.
        connect(item, &QAction::triggered, this, [this, text] { library_.copy(text); });
    }
}

} // namespace zindle
