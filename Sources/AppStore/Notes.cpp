// The notes library as the controller holds it: saved notes in memory, written whole through the notes file, and
// notes made while the file is locked kept until it opens.

#include "AppStore/AppStore.h"

#include "Core/ClipboardLedger.h"
#include "Storage/HistoryStore.h"

namespace zindle {

NoteLibrary AppStore::librarySnapshot() const
{
    NoteLibrary library;
    library.transcripts = history;
    library.projects = projects;
    library.activeProjectID = activeProjectID;
    library.scratchpad = scratchpad;
    library.clipboard = ClipboardLedger::persisted(clipboardItems);
    return library;
}

QString AppStore::joinedScratchpads(const QString& stored, const QString& writtenWhileLocked)
{
    if (stored.isEmpty())
        return writtenWhileLocked;
    if (writtenWhileLocked.isEmpty())
        return stored;
    return stored + QStringLiteral("\n\n") + writtenWhileLocked;
}

std::optional<QString> AppStore::appendToScratchpad(const QString& text)
{
    scratchpad = scratchpad->isEmpty() ? text : scratchpad + QStringLiteral("\n\n") + text;
    if (!historyAvailable_) {
        scratchpadChangedWhileLocked_ = true;
        message = QStringLiteral("Scratchpad is held in memory. Unlock saved notes before quitting.");
        return message;
    }
    if (!persistLibrary())
        return message;
    message = QStringLiteral("Scratchpad saved on this computer.");
    return std::nullopt;
}

std::optional<QString> AppStore::saveNote(const Transcript& note)
{
    history.update([&](std::vector<Transcript>& notes) { notes.insert(notes.begin(), note); });
    if (!historyAvailable_ || historyLocked || !historyStore_->hasKey()) {
        pendingNotes_.push_back(note);
        return std::nullopt;
    }
    try {
        historyStore_->save(librarySnapshot());
        return std::nullopt;
    } catch (const std::exception& failure) {
        return QStringLiteral("Couldn't save history: ") + QString::fromUtf8(failure.what());
    }
}

} // namespace zindle
