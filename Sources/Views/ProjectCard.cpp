/*
 * Shows one project as a card: its name and state, its summary, the button that makes the summary,
 * and on request its notes. The constructor builds the widgets once; refresh then rewrites them
 * from the library and the projects whenever a watched value changes, and ends by matching the
 * note cards to the current notes. Actions go to the projects or library object rather than
 * altering the card's own copy of the project, which catches up at the next refresh. Since an
 * action can replace the list holding this card, pausing and continuing are queued, and renaming
 * works from copied values.
 */
#include "Views/ProjectCard.h"

#include "AppStore/AppShared.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/SessionState.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Layouts.h"
#include "Kit/Surfaces.h"
#include "Kit/SymbolIcon.h"
#include "Views/ControlRows.h"
#include "Views/NoteCard.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace zindle {

namespace {

// A name without spaces (an address, say) wraps anywhere rather than widen the page; 120 characters fit.
ClampedLabel* projectNameLabel()
{
    auto* name = new ClampedLabel(6);
    name->setFont(BrandTypography::font(19, QFont::DemiBold));
    tint(name, BrandTheme::ink);
    name->setObjectName(QStringLiteral("projectName"));
    return name;
}

// The "…" button that opens the card's menu.
QToolButton* actionsButton()
{
    auto* more = new QToolButton;
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setFixedWidth(20);
    more->setAccessibleName(QStringLiteral("Project actions"));
    more->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    // setMenu doesn't take ownership of the menu, so the button is also handed to the menu's
    // constructor.
    more->setMenu(new BrandMenu(more));
    // The icon is drawn in the colour current at that moment and doesn't follow the theme by
    // itself, so it is drawn again on each change of the interface. With the button as the
    // receiver below, those redraws end when it is destroyed.
    const auto paintMore = [more] {
        more->setIcon(symbolIcon(QStringLiteral("ellipsis"), 14, BrandTheme::muted.current()));
    };
    paintMore();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, more, paintMore);
    return more;
}

// The folder, the name over the notes' count and state, and the menu's button.
QHBoxLayout* headerOf(QWidget* folder, QWidget* name, QWidget* status, QWidget* more)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(folder, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(7);
    titles->addWidget(name);
    titles->addWidget(status);
    // The titles take all the spare width, which keeps the menu's button at the right edge. Folder
    // and button are aligned to the top so that they stay beside the first line when a long name
    // wraps.
    header->addLayout(titles, 1);
    header->addWidget(more, 0, Qt::AlignTop);
    return header;
}

// The summary under its caption, with the button that copies it.
QWidget* summaryPanel(QWidget* copy, QWidget* summary)
{
    auto* box = new Panel(12, BrandTheme::surface2, 0.45);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(18, 18, 18, 18);
    boxColumn->setSpacing(10);
    auto* boxHeader = new QHBoxLayout;
    boxHeader->addWidget(themedSymbol(QStringLiteral("sparkles"), 10, BrandTheme::muted));
    QLabel* caption = textLabel(QStringLiteral("PROJECT SUMMARY"), 10, QFont::Bold, BrandTheme::muted);
    QFont spaced = caption->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    caption->setFont(spaced);
    boxHeader->addWidget(caption);
    boxHeader->addStretch();
    boxHeader->addWidget(copy);
    boxColumn->addLayout(boxHeader);
    boxColumn->addWidget(summary);
    return box;
}

} // namespace

// Keeps its own copy of the project but only references to the four state objects, which must
// therefore outlive the card.
ProjectCard::ProjectCard(const NoteProject& project, AppShared& app, NotesLibrary& library, NoteProjects& projects,
    LocalModelsState& localModels, QWidget* parent)
    : QWidget(parent), project_(project), app_(app), library_(library), projects_(projects), localModels_(localModels)
{
    folder_ = themedSymbol(QStringLiteral("folder"), 25, BrandTheme::ink2);
    name_ = projectNameLabel();
    status_ = textLabel(QString(), 12, QFont::Normal, BrandTheme::muted);
    more_ = actionsButton();
    renameAction_ = more_->menu()->addAction(QStringLiteral("Rename"));
    connect(renameAction_, &QAction::triggered, this, &ProjectCard::rename);
    pauseAction_ = more_->menu()->addAction(QString());
    connect(pauseAction_, &QAction::triggered, this, [this] {
        // The change replaces the list that holds this card's menu: act after the menu has closed.
        const bool pause = active();
        // Both values are taken at the click. By the time the queued call runs, the card may be
        // gone or its project changed, so the lambda must not reach through this. The call is
        // addressed to projects_ for the same reason: it still arrives if the card is deleted
        // first.
        const NoteProject shown = project_;
        QMetaObject::invokeMethod(
            &projects_,
            [projects = &projects_, pause, shown] {
                if (pause)
                    projects->pauseProject();
                else
                    projects->activateProject(shown);
            },
            Qt::QueuedConnection);
    });

    copySummary_ = plainButton(QStringLiteral("Copy summary"), false, 11);
    // Reads project_ at the click, so it copies the summary as last refreshed and not the one the
    // card was built with.
    connect(copySummary_, &QPushButton::clicked, this, [this] { library_.copy(project_.summary.value_or(QString())); });
    summary_ = new SelectableText(14, BrandTheme::ink);
    summary_->setAccessibleName(QStringLiteral("Project summary"));
    summaryBox_ = summaryPanel(copySummary_, summary_);

    notesButton_ = plainButton(QString(), false, 12);
    connect(notesButton_, &QPushButton::clicked, this, [this] {
        // Whether the notes are open is the card's own state and not a watched value, so refresh
        // has to be called by hand.
        expanded_ = !expanded_;
        refresh();
    });
    hint_ = textLabel(QString(), 10, QFont::Normal, BrandTheme::muted);
    finish_ = new BrandButton(QString(), BrandButton::Style::primary);
    finish_->setControlSize(ControlSize::small);
    connect(finish_, &QPushButton::clicked, this, [this] { projects_.finishProject(project_); });

    notesList_ = new QVBoxLayout;
    notesList_->setContentsMargins(0, 0, 0, 0);
    notesList_->setSpacing(18);

    auto* inner = new QWidget;
    QVBoxLayout* column = columnOf(inner, 18);
    column->addLayout(headerOf(folder_, name_, status_, more_));
    column->addWidget(summaryBox_);
    // The button that lists the notes, and the hint of where the summary is made beside the button that makes it.
    column->addLayout(spreadRow({notesButton_}, {hint_, finish_}));
    column->addLayout(notesList_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card(inner));

    // The hint follows the route the summary would take, which the network's state and the models decide too.
    watch(
        this, [this] { refresh(); }, library.projects, library.history, library.activeProjectID, projects.summarizing,
        app.sessionState().phase, app.mode, app.automaticOfflineFallback, app.networkPathOffline, app.cloudRetryAfter,
        localModels.modelsInstalled);
    // The first fill, once every widget exists: the name, the button titles and the hint are empty
    // until now.
    refresh();
}

// Gives the card a new project to show. The refresh then looks up its id in the library, and a
// stored project with that id replaces the one passed in; otherwise the passed copy stays.
void ProjectCard::setProject(const NoteProject& project)
{
    project_ = project;
    refresh();
}

bool ProjectCard::active() const
{
    // The first star unwraps the published value, the second the optional inside it. The has_value
    // test must come first, as reading an empty optional is undefined.
    return library_.activeProjectID->has_value() && **library_.activeProjectID == project_.id;
}

// The note cards in the order they are listed, as refreshNotes rebuilds cards_ in the order of the
// notes. Empty while the notes are folded away.
std::vector<NoteCard*> ProjectCard::noteCards() const
{
    std::vector<NoteCard*> shown;
    for (const auto& [id, card] : cards_)
        shown.push_back(card);
    return shown;
}

void ProjectCard::refresh()
{
    // Takes the stored version by id, so a new name, summary or finish made elsewhere shows up
    // here. If the project is no longer in the library, the card goes on showing its last copy.
    for (const NoteProject& stored : library_.projects.get()) {
        if (stored.id == project_.id)
            project_ = stored;
    }
    const bool recording = active();
    const std::size_t count = projects_.notes(project_).size();
    setThemedSymbol(folder_, recording ? QStringLiteral("folder.fill") : QStringLiteral("folder"), BrandTheme::ink2);
    name_->setText(project_.name);
    QString state = QStringLiteral("Recording into this project");
    // Recording wins over the finish date: a project that has one but is active again still reads
    // "Recording into this project".
    if (!recording)
        state = project_.finishedAt ? QStringLiteral("Finished") : QStringLiteral("Paused");
    status_->setText(QString::number(count) + QStringLiteral(" notes · ") + state);
    setAccessibleName(QStringLiteral("Project ") + project_.name);
    setAccessibleDescription(status_->text());
    pauseAction_->setText(recording ? QStringLiteral("Pause project") : QStringLiteral("Continue project"));

    summaryBox_->setVisible(project_.summary.has_value());
    summary_->setText(project_.summary.value_or(QString()));

    notesButton_->setText(expanded_ ? QStringLiteral("Hide notes") : QStringLiteral("View notes"));
    // A summary can still be asked for while the project records or has none. A paused project
    // with a summary hides both hint and button; continuing it brings them back, with the old
    // summary still on show above.
    const bool open = recording || !project_.summary;
    hint_->setVisible(open);
    finish_->setVisible(open);
    hint_->setText(app_.nextDictationMode() == ProcessingMode::local
            ? QStringLiteral("Summary stays on this computer")
            : QStringLiteral("Notes are processed securely in the cloud"));
    const bool summarizing = projects_.summarizing;
    // In a Qt button a single & marks a shortcut letter, so the visible title goes through
    // menuTitle. The accessible name below takes the plain words.
    finish_->setText(summarizing ? QStringLiteral("Summarising…") : menuTitle(QStringLiteral("Finish & summarise")));
    finish_->setAccessibleName(summarizing ? QStringLiteral("Summarising…") : QStringLiteral("Finish & summarise"));
    // Needs an idle session, no summary in progress and at least one note. The summarizing flag
    // belongs to all projects, so a summary of one blocks this button on every card.
    finish_->setEnabled(!isActive(app_.sessionState().phase) && !summarizing && count > 0);
    refreshNotes();
}

// Matches the cards to the notes by id, reusing what it can. With cards A, B, C and notes C, A, D,
// it keeps C and A, makes D and retires B. Folded away, the list of notes is empty, so every card
// is retired and opening it again builds new ones.
void ProjectCard::refreshNotes()
{
    std::vector<Transcript> notes;
    if (expanded_)
        notes = projects_.notes(project_);
    std::vector<std::pair<QUuid, NoteCard*>> kept;
    for (const Transcript& note : notes) {
        const auto existing =
            std::find_if(cards_.begin(), cards_.end(), [&](const auto& entry) { return entry.first == note.id; });
        NoteCard* card = nullptr;
        if (existing != cards_.end()) {
            card = existing->second;
            // Taking a reused card out of cards_ means that whatever is left there after the loop
            // has no note any more.
            cards_.erase(existing);
            // An unchanged note leaves its card alone, so a refresh caused by something else, such
            // as a session phase, doesn't rebuild it.
            if (card->note() != note)
                card->setNote(note);
        } else {
            card = new NoteCard(note, library_);
        }
        kept.emplace_back(note.id, card);
    }
    // A card whose note went may be the one whose menu deleted it: it goes once that menu has returned.
    for (const auto& [id, card] : cards_) {
        // Hidden at once because deleteLater only acts when control is back in the event loop;
        // until then the card would still be seen in the list.
        card->hide();
        card->deleteLater();
    }
    cards_ = std::move(kept);
    // Inserting a widget that is already in this layout moves it, so this both adds new cards and
    // puts kept ones in order. Retired cards awaiting deletion are pushed behind the current ones.
    for (std::size_t index = 0; index < cards_.size(); ++index)
        notesList_->insertWidget(int(index), cards_[index].second);
}

void ProjectCard::rename()
{
    // One dialog at a time. The pointer is cleared only when the dialog is destroyed, so a second
    // request while it is open or closing does nothing.
    if (renameDialog_)
        return;
    auto* dialog = new QDialog(this);
    renameDialog_ = dialog;
    // Saving, cancelling and closing the window all end in the dialog's deletion, and the
    // destroyed handler below then clears both pointers.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Rename project"));
    dialog->setFixedWidth(380);
    applyWindowPalette(dialog);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(textLabel(QStringLiteral("Rename project"), 17, QFont::DemiBold));
    renameField_ = roundedField(QStringLiteral("Name"));
    renameField_->setText(project_.name);
    column->addWidget(renameField_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new BrandButton(QStringLiteral("Cancel"), BrandButton::Style::secondary);
    auto* save = new BrandButton(QStringLiteral("Save"), BrandButton::Style::primary);
    cancel->setAutoDefault(false);
    // Return reaches the default button alone: one press saves once.
    save->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, [this, dialog] {
        // Id and name are copied before the dialog closes, because closing schedules the field's
        // deletion. Renaming comes last: it may change the project list, and nothing after it
        // touches the card.
        const QUuid id = project_.id;
        const QString name = renameField_->text();
        dialog->accept();
        projects_.renameProject(id, name);
    });
    connect(dialog, &QObject::destroyed, this, [this] {
        renameDialog_ = nullptr;
        renameField_ = nullptr;
    });
    // open() returns at once instead of waiting for an answer, so the result arrives through the
    // buttons' handlers. The old name is then selected, and typing replaces it.
    dialog->open();
    renameField_->selectAll();
    renameField_->setFocus();
}

} // namespace zindle
