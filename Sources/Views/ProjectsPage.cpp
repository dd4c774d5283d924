/*
 * Builds the page once, then keeps its cards and its button in step with the stores it watches. A
 * change in the library's projects runs refreshCards, which matches cards to projects by id; a
 * change of session phase, summarizing or credentialsBusy runs refreshButton. The constructor
 * calls both itself at the end, so the first display does not wait for a change.
 */
#include "Views/ProjectsPage.h"

#include "AppStore/AppShared.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "Kit/BrandButton.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/SymbolIcon.h"
#include "Views/PageBlocks.h"
#include "Views/ProjectCard.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>

namespace zindle {

ProjectsPage::ProjectsPage(AppShared& app, NotesLibrary& library, NoteProjects& projects, ProviderKeys& keys,
    LocalModelsState& localModels, QWidget* parent)
    : QWidget(parent), app_(app), library_(library), projects_(projects), keys_(keys), localModels_(localModels)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    auto* header = new QHBoxLayout;
    header->addWidget(pageTitle(QStringLiteral("Give your ideas a place."),
                          QStringLiteral("Collect dictations. Connect the dots. Keep moving.")),
        1, Qt::AlignTop);
    newProject_ = new BrandButton(QStringLiteral("New project"), BrandButton::Style::primary);
    newProject_->setControlSize(ControlSize::large);
    const auto paintIcon = [this] {
        // The icon is painted in the colour of the moment, so it has to be made again when the
        // interface changes. The button is the connection's context, which ends the connection
        // with it.
        newProject_->setIcon(symbolIcon(QStringLiteral("plus"), 13, BrandTheme::onGraphite.current()));
    };
    paintIcon();
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, newProject_, paintIcon);
    connect(newProject_, &QPushButton::clicked, this, [this] { projects_.requestProject(); });
    header->addWidget(newProject_, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addWidget(textLabel(
        QStringLiteral("Use New project to collect dictations in a project."), 12, QFont::Normal, BrandTheme::muted));
    empty_ = emptyState(QStringLiteral("From a thought to a project."),
        QStringLiteral(
            "Name a project, dictate your notes, then finish for an AI summary. Every original note stays yours."),
        QStringLiteral("folder.badge.plus"));
    column->addWidget(empty_);

    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(22);
    column->addLayout(list_);
    column->addStretch();

    watch(this, [this] { refreshCards(); }, library.projects);
    watch(this, [this] { refreshButton(); }, app.sessionState().phase, projects.summarizing, keys.credentialsBusy);
    refreshCards();
    refreshButton();
}

std::vector<ProjectCard*> ProjectsPage::cards() const
{
    std::vector<ProjectCard*> shown;
    for (const auto& [id, card] : cards_)
        shown.push_back(card);
    return shown;
}

void ProjectsPage::refreshButton()
{
    // One of the three conditions is enough to turn the button off.
    newProject_->setEnabled(!isActive(app_.sessionState().phase) && !projects_.summarizing && !keys_.credentialsBusy);
}

void ProjectsPage::refreshCards()
{
    const std::vector<NoteProject>& projects = library_.projects;
    std::vector<std::pair<QUuid, ProjectCard*>> kept;
    for (const NoteProject& project : projects) {
        const auto existing =
            std::find_if(cards_.begin(), cards_.end(), [&](const auto& entry) { return entry.first == project.id; });
        ProjectCard* card = nullptr;
        if (existing != cards_.end()) {
            card = existing->second;
            // Taking each match out leaves in cards_ just the cards whose project is gone: with
            // cards A, B, C and projects C, A, only B remains for the loop below. The card pointer
            // is read first because erasing invalidates the iterator.
            cards_.erase(existing);
            if (card->project() != project)
                card->setProject(project);
        } else {
            card = new ProjectCard(project, app_, library_, projects_, localModels_);
        }
        kept.emplace_back(project.id, card);
    }
    for (const auto& [id, card] : cards_) {
        card->hide();
        // Deletion waits for the event loop, since a command of this very card may still be
        // running; hiding takes it off the page at once.
        card->deleteLater();
    }
    cards_ = std::move(kept);
    // Inserting a widget the layout already holds moves it, so going upwards from 0 puts the cards
    // in library order. With A, B shown and N new in front, N goes to 0, A to 1, B to 2.
    for (std::size_t index = 0; index < cards_.size(); ++index)
        list_->insertWidget(int(index), cards_[index].second);
    empty_->setVisible(projects.empty());
}

} // namespace zindle
