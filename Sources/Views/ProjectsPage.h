#pragma once
// The projects page: its title, the "New project" button, which asks the projects for the new-project sheet, a hint,
// the empty state while there is no project, and one ProjectCard for each project, newest first. Cards are kept by
// project and updated in place. Main thread.

#include <QUuid>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace zindle {

class AppShared;
class LocalModelsState;
class ProviderKeys;
class NoteProjects;
class NotesLibrary;
class BrandButton;
class ProjectCard;

class ProjectsPage final : public QWidget
{
    Q_OBJECT
public:
    ProjectsPage(AppShared& app, NotesLibrary& library, NoteProjects& projects, ProviderKeys& keys,
        LocalModelsState& localModels, QWidget* parent = nullptr);

    BrandButton* newProjectButton() const { return newProject_; }
    QWidget* emptyStateView() const { return empty_; }
    // The cards shown, in the library's order.
    std::vector<ProjectCard*> cards() const;

private:
    void refreshCards();
    void refreshButton();

    AppShared& app_;
    NotesLibrary& library_;
    NoteProjects& projects_;
    ProviderKeys& keys_;
    LocalModelsState& localModels_;
    BrandButton* newProject_;
    QWidget* empty_;
    QVBoxLayout* list_;
    std::vector<std::pair<QUuid, ProjectCard*>> cards_;
};

} // namespace zindle
