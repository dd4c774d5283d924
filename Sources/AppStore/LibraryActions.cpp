// What the window does to the notes library: copying a note, deleting notes, and starting a project. Each writes the
// whole library and keeps the previous state when the write fails.

#include "AppStore/AppStore.h"

#include "Platform/Clipboard.h"
#include "Platform/Desktop.h"
#include "Storage/HistoryStore.h"
#include "Support/Async/Clock.h"
#include "Support/Text/Characters.h"

#include <algorithm>
#include <set>

namespace zindle {

namespace {

// How long the copied flag stays set after one copy, in milliseconds.
constexpr Clock::Duration copiedFor{2000};
constexpr qsizetype projectNameLimit = 120;

} // namespace

// An empty text is refused before the clipboard is tried and ends in the same message as a
// clipboard that fails. That path also drops a copied flag still set by an earlier success.
void AppStore::copy(const QString& text)
{
    if (text.isEmpty() || !services_.desktop.clipboard->setText(text)) {
        copied = false;
        message = QStringLiteral("Could not copy. Please try again.");
        return;
    }
    copied = true;
    // Each copy clears the flag 2 s after itself; a later copy does not extend an earlier one.
    Clock::current().schedule(copiedFor, [alive = QPointer<AppStore>(this)] {
        if (alive)
            alive->copied = false;
    });
}

// Starts from the current snapshot, so whatever the library holds besides notes and projects is
// written back unchanged. Both lists are taken by value: the caller's own stay intact if the save
// fails.
NoteLibrary AppStore::libraryOf(std::vector<Transcript> notes, std::vector<NoteProject> projectList) const
{
    NoteLibrary library = librarySnapshot();
    library.transcripts = std::move(notes);
    library.projects = std::move(projectList);
    return library;
}

// The order matters: the store is asked for its key only once history is known to be available and
// unlocked.
bool AppStore::notesLoaded() const
{
    return historyAvailable_ && !historyLocked && historyStore_->hasKey();
}

// Makes the given notes the whole history. Anything that refers to a note missing from them is
// reduced too: the recent dictations, the last transcript and the summaries of projects.
void AppStore::replaceHistory(const std::vector<Transcript>& notes)
{
    std::set<QUuid> kept;
    for (const Transcript& note : notes)
        kept.insert(note.id);
    const auto remains = [&](const Transcript& note) { return kept.contains(note.id); };

    const auto reduceRecent = [&] {
        recentDictations.update([&](std::vector<Transcript>& recent) { std::erase_if(recent, std::not_fn(remains)); });
        if (lastTranscript->has_value() && !remains(**lastTranscript))
            lastTranscript = std::nullopt;
    };

    // Without a loaded library nothing is written: the notes are dropped from the pending ones and
    // from memory only.
    if (!notesLoaded()) {
        std::erase_if(pendingNotes_, std::not_fn(remains));
        history = notes;
        reduceRecent();
        return;
    }

    // A project that loses a note loses its summary, which could still tell of that note. With
    // notes A and B in project P, deleting B resets P's summary; deleting a note without a project
    // resets none.
    std::vector<NoteProject> changed = projects;
    for (const Transcript& lost : history.get()) {
        if (remains(lost) || !lost.projectID)
            continue;
        for (NoteProject& project : changed) {
            if (project.id == *lost.projectID)
                project.summary.reset();
        }
    }
    // The save comes before any change in memory, so a throw leaves history, projects and recent
    // dictations as they were.
    try {
        historyStore_->save(libraryOf(notes, changed));
    } catch (const std::exception& failure) {
        message = QString::fromUtf8(failure.what());
        return;
    }
    history = notes;
    projects = std::move(changed);
    reduceRecent();
}

void AppStore::deleteTranscript(const QUuid& id)
{
    std::vector<Transcript> notes = history;
    std::erase_if(notes, [&](const Transcript& note) { return note.id == id; });
    replaceHistory(notes);
}

// Writes what memory already holds, so on false the caller must take its own change back, as
// createProject does.
bool AppStore::persistLibrary()
{
    if (!historyAvailable_) {
        message = QStringLiteral("History could not be loaded; project changes cannot be saved.");
        return false;
    }
    try {
        historyStore_->save(libraryOf(history, projects));
        return true;
    } catch (const std::exception& failure) {
        message = QStringLiteral("Couldn't save the project: ") + QString::fromUtf8(failure.what());
        return false;
    }
}

void AppStore::createProject()
{
    const QString name = trimmed(newProjectName.get());
    if (name.isEmpty() || !notesLoaded() || !historyEnabled)
        return;
    NoteProject project;
    project.id = QUuid::createUuid();
    // The name was trimmed first, so blanks around it do not count towards the limit of 120.
    project.name = leftCharacters(name, projectNameLimit);
    project.createdAt = Clock::current().currentDateTime();
    projects.update([&](std::vector<NoteProject>& list) { list.insert(list.begin(), project); });
    activeProjectID = project.id;
    if (!persistLibrary()) {
        projects.update([&](std::vector<NoteProject>& list) {
            std::erase_if(list, [&](const NoteProject& p) { return p.id == project.id; });
        });
        activeProjectID = std::nullopt;
        return;
    }
    showNewProject = false;
    message = QStringLiteral("New dictations will be saved in ") + project.name + u'.';
}

} // namespace zindle

namespace zindle {

// Gives a copy, and nothing when the active id matches no project in the list.
std::optional<NoteProject> AppStore::activeProject() const
{
    if (!activeProjectID.get())
        return std::nullopt;
    for (const NoteProject& project : projects.get()) {
        if (project.id == *activeProjectID.get())
            return project;
    }
    return std::nullopt;
}

// Only opens the form, with an empty name; createProject makes the project. The window is shown
// before the later checks, so their refusals can be read there.
void AppStore::requestProject()
{
    const SessionPhase now = phase;
    if (now == SessionPhase::preparing || now == SessionPhase::recording || now == SessionPhase::transcribing ||
        now == SessionPhase::cleaning || summarizing)
        return;
    section = QStringLiteral("Projects");
    showWindow();
    if (!historyEnabled) {
        message = QStringLiteral("Enable local history before starting a project.");
        return;
    }
    if (activeProjectID.get()) {
        message = QStringLiteral("Finish or pause the current project before starting another.");
        return;
    }
    newProjectName = QString();
    showNewProject = true;
}

} // namespace zindle
