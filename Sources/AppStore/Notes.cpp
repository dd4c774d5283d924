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

std::optional<QString> AppStore::save(const Transcript& note)
{
    if (!historyAvailable_) {
        // Shown as saved, so that nothing is lost before the user unlocks the notes.
        pendingNotes_.insert(pendingNotes_.begin(), note);
        history.update([&](std::vector<Transcript>& notes) { notes.insert(notes.begin(), note); });
        return QStringLiteral("This note is held in memory. Unlock saved notes in General before quitting to keep it.");
    }
    // Kept whether or not the write succeeds: a full disk must not lose the note, and the next write stores it.
    history.update([&](std::vector<Transcript>& notes) { notes.insert(notes.begin(), note); });
    try {
        writeLibrary(librarySnapshot());
    } catch (const std::exception& failure) {
        unsavedNoteFailure_ = QStringLiteral("Couldn't save history: ") + QString::fromUtf8(failure.what());
        return unsavedNoteFailure_;
    }
    return std::nullopt;
}

void AppStore::writeLibrary(const NoteLibrary& library)
{
    historyStore_->save(library);
    const std::optional<QString> failure = std::exchange(unsavedNoteFailure_, std::nullopt);
    if (failure && message->contains(*failure))
        message = QString(message.get()).remove(*failure).trimmed();
}

} // namespace zindle
