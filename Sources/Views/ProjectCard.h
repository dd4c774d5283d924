#pragma once
// ProjectCard: one project on the projects page: its name, how many notes it holds and whether it is recording into,
// paused or finished, its summary once written, and its commands (rename, pause or continue, finish and summarise,
// show its notes). Everything it shows comes from the app, and it updates in place; the only state of its own is
// whether its notes are listed. Main thread.

#include "Core/NoteLibrary.h"

#include <QWidget>

#include <map>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zindle {

class AppShared;
class LocalModelsState;
class NoteProjects;
class NotesLibrary;
class ClampedLabel;
class BrandButton;
class NoteCard;
class SelectableText;
class SymbolView;

class ProjectCard final : public QWidget
{
    Q_OBJECT
public:
    ProjectCard(const NoteProject& project, AppShared& app, NotesLibrary& library, NoteProjects& projects,
        LocalModelsState& localModels, QWidget* parent = nullptr);

    const NoteProject& project() const { return project_; }
    // A changed version of the same project (same id): shown without losing the notes' list.
    void setProject(const NoteProject& project);
    bool active() const;
    bool expanded() const { return expanded_; }

    ClampedLabel* nameLabel() const { return name_; }
    QLabel* statusLabel() const { return status_; }
    QToolButton* moreButton() const { return more_; }
    QWidget* summaryBox() const { return summaryBox_; }
    SelectableText* summaryText() const { return summary_; }
    QPushButton* copySummaryButton() const { return copySummary_; }
    QPushButton* notesButton() const { return notesButton_; }
    QLabel* hint() const { return hint_; }
    BrandButton* finishButton() const { return finish_; }
    // The cards of the listed notes, oldest first.
    std::vector<NoteCard*> noteCards() const;
    // The rename dialog while it is open.
    QDialog* renameDialog() const { return renameDialog_; }
    QLineEdit* renameField() const { return renameField_; }

private:
    void rename();
    void refresh();
    void refreshNotes();

    NoteProject project_;
    AppShared& app_;
    NotesLibrary& library_;
    NoteProjects& projects_;
    LocalModelsState& localModels_;
    bool expanded_ = false;
    SymbolView* folder_;
    ClampedLabel* name_;
    QLabel* status_;
    QToolButton* more_;
    QAction* renameAction_;
    QAction* pauseAction_;
    QWidget* summaryBox_;
    SelectableText* summary_;
    QPushButton* copySummary_;
    QPushButton* notesButton_;
    QLabel* hint_;
    BrandButton* finish_;
    QVBoxLayout* notesList_;
    std::vector<std::pair<QUuid, NoteCard*>> cards_;
    QDialog* renameDialog_ = nullptr;
    QLineEdit* renameField_ = nullptr;
};

} // namespace zindle
