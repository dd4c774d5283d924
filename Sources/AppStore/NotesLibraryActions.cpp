// What the window does to the notes library: copying a note, deleting and replacing notes, noting a scratchpad
// edit, and writing the whole library. A failed write keeps the previous state.

#include "AppStore/NotesLibrary.h"

#include "Platform/Clipboard.h"
#include "Platform/Desktop.h"
#include "Storage/HistoryStore.h"
#include "Support/Async/Clock.h"

#include <QPointer>

#include <algorithm>
#include <set>

namespace zindle {

namespace {

constexpr Clock::Duration copiedFor{2000};

} // namespace

void NotesLibrary::copy(const QString& text)
{
    if (text.isEmpty() || !services_.desktop.clipboard->setText(text)) {
        copied = false;
        services_.message = QStringLiteral("Could not copy. Please try again.");
        return;
    }
    copied = true;
    // Each copy clears the flag 2 s after itself; a later copy does not extend an earlier one.
    Clock::current().schedule(copiedFor, [alive = QPointer<NotesLibrary>(this)] {
        if (alive)
            alive->copied = false;
    });
}

NoteLibrary NotesLibrary::libraryOf(std::vector<Transcript> notes, std::vector<NoteProject> projectList) const
{
    NoteLibrary library = librarySnapshot();
    library.transcripts = std::move(notes);
    library.projects = std::move(projectList);
    return library;
}

void NotesLibrary::replaceHistory(const std::vector<Transcript>& notes)
{
    std::set<QUuid> kept;
    for (const Transcript& note : notes)
        kept.insert(note.id);
    const auto remains = [&](const Transcript& note) { return kept.contains(note.id); };

    const auto reduceRecent = [&] {
        services_.recentDictations.update(
            [&](std::vector<Transcript>& recent) { std::erase_if(recent, std::not_fn(remains)); });
        if (services_.lastTranscript->has_value() && !remains(**services_.lastTranscript))
            services_.lastTranscript = std::nullopt;
    };

    if (!historyAvailable_) {
        std::erase_if(pendingNotes_, std::not_fn(remains));
        history = notes;
        reduceRecent();
        return;
    }

    std::vector<NoteProject> changed = projects;
    for (const Transcript& lost : history.get()) {
        if (remains(lost) || !lost.projectID)
            continue;
        for (NoteProject& project : changed) {
            if (project.id == *lost.projectID)
                project.summary.reset();
        }
    }
    try {
        writeLibrary(libraryOf(notes, changed));
    } catch (const std::exception& failure) {
        services_.message = QString::fromUtf8(failure.what());
        return;
    }
    history = notes;
    projects = std::move(changed);
    reduceRecent();
}

void NotesLibrary::deleteTranscript(const QUuid& id)
{
    std::vector<Transcript> notes = history;
    std::erase_if(notes, [&](const Transcript& note) { return note.id == id; });
    replaceHistory(notes);
}

bool NotesLibrary::persistLibrary()
{
    if (!historyAvailable_) {
        services_.message = QStringLiteral("History could not be loaded; project changes cannot be saved.");
        return false;
    }
    try {
        writeLibrary(libraryOf(history, projects));
        return true;
    } catch (const std::exception& failure) {
        services_.message = QStringLiteral("Couldn't save the project: ") + QString::fromUtf8(failure.what());
        return false;
    }
}

void NotesLibrary::noteScratchpadEdit()
{
    // Marked at the edit, so that a load or unlock that ends before the page's delayed save keeps the typing.
    if (!historyAvailable_)
        scratchpadChangedWhileLocked_ = true;
}

} // namespace zindle
