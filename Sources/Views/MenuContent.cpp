#include "Views/MenuContent.h"

#include "Account/UpdateConfiguration.h"
#include "Account/UpdateStatus.h"
#include "AppStore/AppStore.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "Core/NoteLibrary.h"
#include "Support/Text/Characters.h"
#include "Views/CheckForUpdatesButton.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QMenu>

namespace zindle {

namespace {

constexpr qsizetype recentTitleCharacters = 50;

bool active(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

} // namespace

MenuContent::MenuContent(AppStore& store, std::function<void()> openWindow, std::function<void()> quit,
    UpdateStatus* updates, QObject* parent)
    : QObject(parent), store_(store), openWindow_(std::move(openWindow)), menu_(std::make_unique<QMenu>())
{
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
    connect(startOrFinish_, &QAction::triggered, this, [this] {
        if (store_.phase.get() == SessionPhase::recording)
            store_.session().finish();
        else
            store_.session().begin({.handsFree = true});
    });
    cancel_ = menu->addAction(QStringLiteral("Cancel dictation"));
    connect(cancel_, &QAction::triggered, this, [this] { store_.session().cancel(); });
    connect(menu->addAction(QStringLiteral("Scratchpad")), &QAction::triggered, this, [this] {
        store_.section = QStringLiteral("Scratchpad");
        store_.showWindow();
    });
    recent_ = menu->addMenu(QStringLiteral("Recent dictations"));
    connect(menu->addAction(QStringLiteral("New project")), &QAction::triggered, this, [this] {
        openWindow_();
        store_.noteProjects().requestProject();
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

    watch(
        this, [this] { refresh(); }, store.phase, store.sessionIsDeviceAction, store.noteProjects().summarizing,
        store.library().projects, store.library().activeProjectID, store.heldShortcut, store.mode,
        store.automaticOfflineFallback, store.localModels().modelsInstalled, store.keys().keySaved,
        store.streamingEnabled, store.streamingProvider, store.keys().streamingKeySaved, store.keys().openAIKeySaved,
        store.keys().elevenLabsKeySaved, store.accountSignedIn);
    watch(this, [this] { refreshRecent(); }, store.recentDictations);
    refresh();
    refreshRecent();
}

MenuContent::~MenuContent() = default;

void MenuContent::refresh()
{
    const SessionPhase phase = store_.phase;
    status_->setText(menuTitle(store_.statusTitle()));
    const std::optional<NoteProject> project = store_.noteProjects().activeProject();
    project_->setVisible(project.has_value());
    if (project)
        project_->setText(menuTitle(QStringLiteral("Project: ") + project->name));
    const bool recording = phase == SessionPhase::recording;
    startOrFinish_->setText(recording ? QStringLiteral("Finish dictation") : QStringLiteral("Start dictation"));
    startOrFinish_->setEnabled((recording || !active(phase)) && !store_.noteProjects().summarizing);
    cancel_->setVisible(active(phase));
    hint_->setText(QStringLiteral("Hold ") + shortcutLabel(store_.heldShortcut) + QStringLiteral(" to dictate"));
}

void MenuContent::refreshRecent()
{
    recent_->clear();
    const std::vector<Transcript>& recent = store_.recentDictations;
    for (size_t i = 0; i < std::min<size_t>(3, recent.size()); ++i) {
        const QString text = recent[i].text;
        QAction* item = recent_->addAction(menuTitle(leftCharacters(text, recentTitleCharacters)));
        connect(item, &QAction::triggered, this, [this, text] { store_.library().copy(text); });
    }
}

} // namespace zindle
