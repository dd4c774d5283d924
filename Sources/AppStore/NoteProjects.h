#pragma once
// NoteProjects: the projects of the notes library as the window works with them: asking for a new one, creating,
// activating, pausing, renaming, and finishing one with a summary that a language model writes from its notes. Each
// change writes the whole library and is undone when the write fails. Main thread only.

#include "AppStore/RewriteRoute.h"
#include "Core/NoteLibrary.h"
#include "Core/Published.h"
#include "Core/Transcript.h"
#include "Support/Async/Task.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace zindle {

class NotesLibrary;

class NoteProjects : public QObject
{
public:
    // What the projects need of their owner; each lives longer than the projects.
    struct Services
    {
        NotesLibrary& library;
        RewriteRoute rewrite;
        // Where each action says what came of it.
        Published<QString>& message;
        // The user's switch for keeping notes; without it no project starts.
        const Published<bool>& historyEnabled;
        // Whether a dictation runs; most actions then do nothing.
        std::function<bool()> dictationRuns;
        // Shows the window on the projects page.
        std::function<void()> showProjects;
        // Runs one of the owner's own tasks.
        std::function<void(Task<void>)> spawn;
    };

    explicit NoteProjects(Services services);
    NoteProjects(const NoteProjects&) = delete;
    NoteProjects& operator=(const NoteProjects&) = delete;

    // The new project's sheet and the name typed into it.
    Published<bool> showNewProject{false};
    Published<QString> newProjectName;
    // A project's summary is being written.
    Published<bool> summarizing{false};
    Published<std::optional<QUuid>> selectedProjectID;

    std::optional<NoteProject> activeProject() const;
    // The project's notes, oldest first.
    std::vector<Transcript> notes(const NoteProject& project) const;
    // Opens the projects page and the new project's sheet, or says why no project can start.
    void requestProject();
    void createProject();
    // Makes the project the one new dictations join, and opens it again when it was finished.
    void activateProject(const NoteProject& project);
    void pauseProject();
    // Not refused while a dictation runs.
    void renameProject(const QUuid& id, const QString& name);
    // Writes a summary of the project's notes with the next dictation's processing, then marks it finished.
    void finishProject(const NoteProject& project);

private:
    Task<void> summarize(NoteProject project, std::vector<Transcript> projectNotes, ProcessingMode route,
        std::optional<CloudProvider> provider);
    Task<QString> summaryOf(QString source, ProcessingMode route, std::optional<CloudProvider> provider);
    void storeSummary(const QUuid& projectID, const QString& summary);

    Services services_;
};

} // namespace zindle
