// The notes library's notes: opened from the notes file at start without a prompt, saved notes in memory, written
// whole through the notes file, and notes made while the file is locked kept until it opens.

#include "AppStore/NotesLibrary.h"

#include "Core/ClipboardLedger.h"
#include "Platform/Clipboard.h"
#include "Platform/Desktop.h"
#include "Storage/HistoryStore.h"
#include "Storage/KeychainStore.h"

namespace zindle {

NotesLibrary::NotesLibrary(Services services)
    : services_(std::move(services)),
      store_(std::make_unique<HistoryStore>(services_.path, services_.keychain)),
      clipboardChangeCount_(services_.desktop.clipboard->changeCount())
{}

NotesLibrary::~NotesLibrary() = default;

Task<void> NotesLibrary::load()
{
    KeychainStore* keychain = &services_.keychain;
    HistoryStore* notes = store_.get();
    try {
        const NoteLibrary library = co_await keychain->perform([notes] { return notes->load(false); });
        showLoadedLibrary(library);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        // The reason stays unsaid: the user can only unlock, whatever it was.
        historyAvailable_ = false;
        historyLocked = true;
        services_.message =
            QStringLiteral("Saved notes are locked. Unlock them in General; dictation can still insert text.");
    }
}

void NotesLibrary::showLoadedLibrary(const NoteLibrary& library)
{
    history = library.transcripts;
    projects = library.projects;
    activeProjectID = library.activeProjectID;
    const QString stored = library.scratchpad.value_or(QString());
    // A scratchpad written before the load ended joins the stored one rather than hiding it.
    scratchpad = scratchpadChangedWhileLocked_ ? joinedScratchpads(stored, scratchpad) : stored;
    std::vector<Transcript> recent(history->begin(), history->begin() + std::min<size_t>(3, history->size()));
    services_.recentDictations = recent;
    if (!clipboardChangedWhileLocked_) {
        if (library.clipboard) {
            clipboardItems = *library.clipboard;
        } else {
            std::vector<ClipboardEntry> entries;
            for (const Transcript& note : recent)
                entries.push_back({note.id, note.date, note.text, QStringLiteral("Dictation"), true});
            clipboardItems = entries;
        }
    }
    historyAvailable_ = true;
    historyLocked = false;
    if (!scratchpadChangedWhileLocked_)
        return;
    try {
        store_->save(librarySnapshot());
        scratchpadChangedWhileLocked_ = false;
    } catch (const std::exception& failure) {
        services_.message = QStringLiteral("Couldn't save the project: ") + QString::fromUtf8(failure.what());
    }
}

NoteLibrary NotesLibrary::librarySnapshot() const
{
    NoteLibrary library;
    library.transcripts = history;
    library.projects = projects;
    library.activeProjectID = activeProjectID;
    library.scratchpad = scratchpad;
    library.clipboard = ClipboardLedger::persisted(clipboardItems);
    return library;
}

QString NotesLibrary::joinedScratchpads(const QString& stored, const QString& writtenWhileLocked)
{
    if (stored.isEmpty())
        return writtenWhileLocked;
    if (writtenWhileLocked.isEmpty())
        return stored;
    return stored + QStringLiteral("\n\n") + writtenWhileLocked;
}

std::optional<QString> NotesLibrary::appendToScratchpad(const QString& text)
{
    scratchpad = scratchpad->isEmpty() ? text : scratchpad + QStringLiteral("\n\n") + text;
    if (!historyAvailable_) {
        scratchpadChangedWhileLocked_ = true;
        services_.message = QStringLiteral("Scratchpad is held in memory. Unlock saved notes before quitting.");
        return services_.message;
    }
    if (!persistLibrary())
        return services_.message;
    services_.message = QStringLiteral("Scratchpad saved on this computer.");
    return std::nullopt;
}

std::optional<QString> NotesLibrary::save(const Transcript& note)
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

void NotesLibrary::retryUnsavedNote()
{
    if (!unsavedNoteFailure_)
        return;
    try {
        writeLibrary(librarySnapshot());
    } catch (const std::exception&) {}
}

void NotesLibrary::writeLibrary(const NoteLibrary& library)
{
    store_->save(library);
    const std::optional<QString> failure = std::exchange(unsavedNoteFailure_, std::nullopt);
    if (failure && services_.message->contains(*failure))
        services_.message = QString(services_.message.get()).remove(*failure).trimmed();
}

} // namespace zindle
