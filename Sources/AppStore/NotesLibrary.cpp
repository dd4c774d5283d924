// The notes library's notes: opened from the notes file at start without a prompt, saved notes in memory, written
// whole through the notes file, and notes made while the file is locked kept until it opens.

#include "AppStore/NotesLibrary.h"

#include "Core/ClipboardLedger.h"
#include "Platform/Clipboard.h"
#include "Platform/Desktop.h"
#include "Platform/SecretStore.h"
#include "Storage/HistoryStore.h"
#include "Storage/KeychainStore.h"

#include <QPointer>

#include <algorithm>

namespace zindle {

// Reads the stored library into published values and writes it back whole, either queued through
// writeLater or at once through writeLibrary. Until a load succeeds, new notes and scratchpad text
// stay in memory and no write is queued for them. Each write takes a rising sequence number when
// asked for; since it holds the whole library, a later success makes up for an earlier failure.
// Callers of save and appendToScratchpad get a Saving, whose sentence is ready once awaitWrite has
// seen the write end.
NotesLibrary::NotesLibrary(Services services)
    : services_(std::move(services)),
      store_(std::make_unique<HistoryStore>(services_.path, services_.keychain)),
      writer_(QStringLiteral("notes"), services_.writeFile),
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
        // Passed on before the general handler, so that a cancelled load doesn't mark the notes as
        // locked.
        throw;
    } catch (const std::exception& failure) {
        historyAvailable_ = false;
        historyLocked = true;
        // The cast gives null for any other kind of error, which then counts as plainly locked.
        // Only an unavailable keyring sets waitsForKeyring_, and with it lets reopenAfterKeyring
        // try again.
        const auto* secret = dynamic_cast<const SecretFailure*>(&failure);
        waitsForKeyring_ = secret && secret->kind() == SecretFailure::Kind::unavailable;
        // Otherwise the reason stays unsaid: the user can only unlock, whatever it was.
        services_.message = waitsForKeyring_
            ? QStringLiteral("The keyring is not available, so saved keys and notes can't be opened. Dictation still "
                             "types your words, and new notes are kept in memory until the keyring returns.")
            : QStringLiteral("Saved notes are locked. Unlock them in General; dictation can still insert text.");
    }
}

// Returns true only when this call opened the notes. It does nothing unless load failed for want
// of the keyring, so it can be called freely.
Task<bool> NotesLibrary::reopenAfterKeyring()
{
    if (!waitsForKeyring_)
        co_return false;
    // The library may be destroyed while the keyring is being read, so it is checked before any
    // member is touched again.
    QPointer<NotesLibrary> alive(this);
    HistoryStore* notes = store_.get();
    NoteLibrary stored;
    try {
        stored = co_await services_.keychain.perform([notes] { return notes->load(false); });
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        // Still away, or locked now: the notes stay as they are, and the window's unlock remains.
        co_return false;
    }
    if (!alive)
        co_return false;
    // Cleared only after a successful read; a failed attempt leaves it set, and the next call
    // tries once more.
    waitsForKeyring_ = false;
    showUnlockedLibrary(stored, QStringLiteral("The keyring is back: saved keys and notes are open again."));
    co_return true;
}

void NotesLibrary::showLoadedLibrary(const NoteLibrary& library)
{
    history = library.transcripts;
    projects = library.projects;
    activeProjectID = library.activeProjectID;
    const QString stored = library.scratchpad.value_or(QString());
    // A scratchpad written before the load ended joins the stored one rather than hiding it.
    scratchpad = scratchpadChangedWhileLocked_ ? joinedScratchpads(stored, scratchpad) : stored;
    // The history has its newest note first, so these are the latest three, or fewer when there
    // aren't that many; an empty history gives an empty list.
    std::vector<Transcript> recent(history->begin(), history->begin() + std::min<size_t>(3, history->size()));
    services_.recentDictations = recent;
    if (!clipboardChangedWhileLocked_) {
        // A stored list is used even when empty. Only a library without any list gets one made
        // from the recent notes.
        if (library.clipboard) {
            clipboardItems = *library.clipboard;
        } else {
            std::vector<ClipboardEntry> entries;
            for (const Transcript& note : recent)
                entries.push_back({note.id, note.date, note.text, QStringLiteral("Dictation"), true});
            clipboardItems = entries;
        }
    }
    // From here on save and appendToScratchpad queue real writes instead of holding text in
    // memory.
    historyAvailable_ = true;
    historyLocked = false;
    if (!scratchpadChangedWhileLocked_)
        return;
    try {
        // Written at once, so the joined scratchpad is on disk before the flag is cleared. If the
        // write throws, the flag stays set and the text remains in memory.
        writeLibrary(librarySnapshot());
        scratchpadChangedWhileLocked_ = false;
    } catch (const std::exception& failure) {
        services_.message = QStringLiteral("Couldn't save the project: ") + QString::fromUtf8(failure.what());
    }
}

// Copies the current values into one library, so a queued write isn't affected by edits made after
// it was asked for.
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

// Stored text comes first, then an empty line, then the newer text: "a" and "b" become "a", an
// empty line and "b". An empty side adds no separator.
QString NotesLibrary::joinedScratchpads(const QString& stored, const QString& writtenWhileLocked)
{
    if (stored.isEmpty())
        return writtenWhileLocked;
    if (writtenWhileLocked.isEmpty())
        return stored;
    return stored + QStringLiteral("\n\n") + writtenWhileLocked;
}

NotesLibrary::Saving NotesLibrary::appendToScratchpad(const QString& text)
{
    scratchpad = scratchpad->isEmpty() ? text : scratchpad + QStringLiteral("\n\n") + text;
    if (!historyAvailable_) {
        scratchpadChangedWhileLocked_ = true;
        services_.message = QStringLiteral("Scratchpad is held in memory. Unlock saved notes before quitting.");
        return Saving(services_.message);
    }
    // The text shows in the scratchpad at once, while the message waits for the write. The
    // sentence returned to the caller is empty on success.
    return writeLater(librarySnapshot(), [this](const std::optional<QString>& failure, quint64) {
        // The sentence of a project's write, as for every other write of the whole library.
        services_.message = failure ? QStringLiteral("Couldn't save the project: ") + *failure
                                    : QStringLiteral("Scratchpad saved on this computer.");
        return failure ? std::optional<QString>(services_.message) : std::nullopt;
    });
}

NotesLibrary::Saving NotesLibrary::save(const Transcript& note)
{
    // With the file closed, the history in memory may lack the stored notes, so writing it out
    // could replace them; the note waits in pendingNotes_ instead.
    if (!historyAvailable_) {
        // Shown as saved, so that nothing is lost before the user unlocks the notes.
        pendingNotes_.insert(pendingNotes_.begin(), note);
        history.update([&](std::vector<Transcript>& notes) { notes.insert(notes.begin(), note); });
        return Saving(
            QStringLiteral("This note is held in memory. Unlock saved notes in General before quitting to keep it."));
    }
    // Kept whether or not the write succeeds: a full disk must not lose the note, and the next write stores it.
    history.update([&](std::vector<Transcript>& notes) { notes.insert(notes.begin(), note); });
    return writeLater(librarySnapshot(), [this](const std::optional<QString>& failure, quint64 sequence) {
        if (!failure)
            return std::optional<QString>();
        // The sequence is kept with the sentence so that writeSucceeded can tell whether a later
        // write has stored the note after all.
        unsavedNoteFailure_ = NoteFailure{QStringLiteral("Couldn't save history: ") + *failure, sequence};
        return std::optional<QString>(unsavedNoteFailure_->sentence);
    });
}

// When the writer's finish returns false, the library as it now stands is written once more, in
// place. Locked notes are left alone, and a failure of this last attempt is dropped, as nothing is
// returned to report it.
void NotesLibrary::finishWrites()
{
    if (writer_.finish() || !historyAvailable_)
        return;
    try {
        writeLibrary(librarySnapshot());
    } catch (const std::exception&) {}
}

NotesLibrary::Saving NotesLibrary::writeLater(const NoteLibrary& library, Outcome outcome)
{
    // Numbered in the order of asking, before sealing can fail, so a failed write has its place in
    // the order too.
    const quint64 sequence = ++writesAsked_;
    std::function<QByteArray()> contents;
    try {
        contents = store_->sealing(library);
    } catch (...) {
        // Told as the write's own failure, when it would have ended.
        contents = [failure = std::current_exception()]() -> QByteArray { std::rethrow_exception(failure); };
    }
    Spawned<void> written = writer_.write(store_->path(), std::move(contents));
    // Shared by the coroutine, which fills it in, and the Saving, which reads it after the write;
    // either may go away first.
    auto told = std::make_shared<std::optional<QString>>();
    // Raised before the coroutine is spawned; awaitWrite lowers it once, whether the write ends or
    // is cancelled.
    ++writesPending_;
    return Saving(services_.spawn(awaitWrite(std::move(written), sequence, std::move(outcome), told)), told);
}

Task<void> NotesLibrary::awaitWrite(
    Spawned<void> written, quint64 sequence, Outcome outcome, std::shared_ptr<std::optional<QString>> told)
{
    std::optional<QString> failure;
    try {
        co_await written;
    } catch (const TaskCancelled&) {
        // A cancelled write calls no outcome, so no message changes and the shared sentence stays
        // empty.
        --writesPending_;
        throw;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    --writesPending_;
    // A later write that succeeded holds all that this one was to hold.
    if (failure && lastWritten_ > sequence)
        failure.reset();
    // Also runs for a failure just dropped. If write 5 succeeded before write 4 failed, 4 counts
    // as done, because 5 held everything in it.
    if (!failure)
        writeSucceeded(sequence);
    *told = outcome(failure, sequence);
}

// Blocks until the write is done and throws when sealing or writing fails. In that case
// writeSucceeded isn't reached, so a remembered failure stays.
void NotesLibrary::writeLibrary(const NoteLibrary& library)
{
    const quint64 sequence = ++writesAsked_;
    writer_.writeNow(store_->path(), store_->sealing(library));
    writeSucceeded(sequence);
}

void NotesLibrary::writeSucceeded(quint64 sequence)
{
    // Writes can be reported out of order, so the highest number wins: after 5, a report for 4
    // leaves it at 5.
    lastWritten_ = std::max(lastWritten_, sequence);
    // Only a later write clears a note's failure. One remembered from write 3 goes when 4
    // succeeds, but one from write 6 stays, as write 4 may not hold that note.
    if (!unsavedNoteFailure_ || unsavedNoteFailure_->sequence >= sequence)
        return;
    // Forgets the failure and cuts just its sentence out of the message, keeping other text that
    // may stand beside it.
    const QString failure = std::exchange(unsavedNoteFailure_, std::nullopt)->sentence;
    if (services_.message->contains(failure))
        services_.message = QString(services_.message.get()).remove(failure).trimmed();
}

// For a result known without a write: written_ stays empty, so sentence() has nothing to wait for.
NotesLibrary::Saving::Saving(std::optional<QString> sentence)
    : sentence_(std::make_shared<std::optional<QString>>(std::move(sentence)))
{}

NotesLibrary::Saving::Saving(Spawned<void> written, std::shared_ptr<std::optional<QString>> sentence)
    : written_(std::move(written)), sentence_(std::move(sentence))
{}

Task<std::optional<QString>> NotesLibrary::Saving::sentence() const
{
    // The lambda captures nothing and takes both members as parameters, which are copied into the
    // coroutine's frame. The task can therefore outlive the Saving it came from, where a use of
    // `this` after the wait would not.
    return [](Spawned<void> written, std::shared_ptr<std::optional<QString>> sentence) -> Task<std::optional<QString>> {
        if (written)
            co_await written;
        co_return *sentence;
    }(written_, sentence_);
}

} // namespace zindle
