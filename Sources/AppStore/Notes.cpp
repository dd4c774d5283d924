// The notes library as the controller holds it: saved notes in memory, written whole through the notes file, and
// notes made while the file is locked kept until it opens.

#include "AppStore/AppStore.h"

#include "Storage/HistoryStore.h"

namespace zindle {

std::optional<QString> AppStore::saveNote(const Transcript& note)
{
    history.update([&](std::vector<Transcript>& notes) { notes.insert(notes.begin(), note); });
    if (historyLocked || !historyStore_->hasKey()) {
        pendingNotes_.push_back(note);
        return std::nullopt;
    }
    try {
        NoteLibrary library;
        library.transcripts = history;
        library.projects = projects;
        library.activeProjectID = activeProjectID;
        library.scratchpad = scratchpad;
        historyStore_->save(library);
        return std::nullopt;
    } catch (const std::exception& failure) {
        return QStringLiteral("Couldn't save history: ") + QString::fromUtf8(failure.what());
    }
}

} // namespace zindle
