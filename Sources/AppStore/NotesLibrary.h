#pragma once
// NotesLibrary: the notes library as the app holds it: the saved notes, the projects they belong to, the scratchpad
// and the clipboard history, whole in memory and written whole to the encrypted notes file after each change. Until
// the start has opened the file, and while it cannot be opened without a keyring prompt, everything lives in memory
// only, and unlocking the notes joins it to the stored library in one write. A note whose write failed stays in
// memory, and the next write that succeeds stores it. The state changes on the main thread at once; a dictation's
// note, the scratchpad and the clipboard history are written by a thread of their own, newest state last, so that
// nothing waits for the disk, while the window's actions, which undo a change that could not be stored, write before
// they return. Main thread only.

#include "AppStore/SessionNotes.h"
#include "Core/ClipboardEntry.h"
#include "Core/NoteLibrary.h"
#include "Core/Published.h"
#include "Core/Transcript.h"
#include "Support/Async/Spawn.h"
#include "Support/Async/Task.h"
#include "Support/Files/FileWriter.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zindle {

class HistoryStore;
class KeychainStore;
class ProviderKeys;
class TextInserter;
struct Desktop;

class NotesLibrary : public QObject, public SessionNotes
{
public:
    // What the library needs of its owner; each lives longer than the library.
    struct Services
    {
        Desktop& desktop;
        KeychainStore& keychain;
        // The unlock runs as one of its keyring requests.
        ProviderKeys& keys;
        // Looks at the field in front before a copy joins the clipboard history, and types an entry into it.
        TextInserter& inserter;
        QString path; // the notes file
        FileWriter::WriteFile writeFile = writeFileAtomically; // how it is written, on the library's own thread
        // Where each action says what came of it.
        Published<QString>& message;
        // The dictations that the window shows as the latest; a deleted note leaves them.
        Published<std::vector<Transcript>>& recentDictations;
        Published<std::optional<Transcript>>& lastTranscript;
        // Whether a dictation runs, a project summary is written, or a transform runs.
        std::function<bool()> dictationRuns;
        std::function<bool()> summarizing;
        std::function<bool()> transformRuns;
        // Runs one of the owner's own tasks.
        std::function<Spawned<void>(Task<void>)> spawn;
    };

    // A write of the library that goes on in the background.
    class Saving
    {
    public:
        // Nothing is written, and this is what the caller is told, if anything.
        explicit Saving(std::optional<QString> sentence = std::nullopt);
        Saving(Spawned<void> written, std::shared_ptr<std::optional<QString>> sentence);
        // Waits for the write to end: the sentence of a failed or postponed write, or nothing.
        Task<std::optional<QString>> sentence() const;

    private:
        Spawned<void> written_;
        std::shared_ptr<std::optional<QString>> sentence_;
    };

    explicit NotesLibrary(Services services);
    ~NotesLibrary() override;
    NotesLibrary(const NotesLibrary&) = delete;
    NotesLibrary& operator=(const NotesLibrary&) = delete;

    Published<std::vector<Transcript>> history; // newest first
    Published<std::vector<NoteProject>> projects;
    Published<std::optional<QUuid>> activeProjectID;
    Published<QString> scratchpad;
    Published<std::vector<ClipboardEntry>> clipboardItems;
    // The user's switch for the clipboard history: while it is off, copies are not looked at.
    Published<bool> clipboardMonitoring{true};
    // The notes file could not be opened without a keyring prompt.
    Published<bool> historyLocked{false};
    // A copy succeeded in the last 2 s.
    Published<bool> copied{false};
    // A clipboard entry or a transform's result is being typed into the app in front.
    Published<bool> insertionBusy{false};

    // Opens the notes file without a prompt; a file that needs one leaves the notes locked and says so, and so does a
    // keyring that is not there, which also stops the saved keys.
    Task<void> load();
    // The keyring has come back: notes that the start could not open for want of it open now, without a prompt, and
    // those made meanwhile join them. Whether they opened.
    Task<bool> reopenAfterKeyring();
    // The notes stay locked until the keyring returns.
    bool waitsForKeyring() const override { return waitsForKeyring_; }
    // Opens the notes with the keyring's prompt allowed, through the keys' keyring request; notes, the scratchpad
    // and the clipboard history made while they were locked join the stored ones.
    void unlockHistory();
    // Whether the notes library is loaded and may be written; not published, so views re-read it on store changes.
    bool historyAvailable() const { return historyAvailable_; }
    // What quitting now would lose.
    bool holdsUnsavedNotes() const { return !pendingNotes_.empty() || scratchpadChangedWhileLocked_; }
    // The app is about to exit: the writes under way and waiting end, and a library whose last write failed has one
    // last chance, in case the disk has room again.
    void finishWrites();
    // Whether a write that the library handed to its thread has yet to tell how it ended.
    bool writesPending() const { return writesPending_ > 0; }

    // Saves a delivered dictation: it joins the notes at once, whatever comes of the write.
    Saving save(const Transcript& note);
    // Adds a text to the scratchpad and stores it, saying so in `message` once the write has ended.
    Saving appendToScratchpad(const QString& text);
    // The same two, as a dictation session asks for them.
    Task<std::optional<QString>> keepNote(const Transcript& note) override { return save(note).sentence(); }
    Task<std::optional<QString>> addToScratchpad(const QString& text) override
    {
        return appendToScratchpad(text).sentence();
    }
    std::optional<QUuid> activeProject() const override { return activeProjectID; }
    // The user changed the scratchpad: while the notes are unavailable, their load or unlock keeps this text too.
    void noteScratchpadEdit();
    void replaceHistory(const std::vector<Transcript>& notes);
    void deleteTranscript(const QUuid& id);
    // Writes the library as it is, or says why it could not in `message`.
    bool persistLibrary();
    // Puts the text on the clipboard and sets `copied` for 2 s, or says that it could not.
    void copy(const QString& text);

    // The clipboard history. Polls the clipboard every 0.7 s from now on.
    void startClipboardPoll();
    // One tick of the clipboard poll: a new copy by the user joins the history unless it is refused.
    void observeClipboard();
    // A delivered dictation joins the history.
    void rememberClipboard(const ClipboardEntry& entry) override;
    // Writes the clipboard history with the notes library, or marks it to be kept when the notes open.
    void persistClipboard();
    // Types the entry into the focused field of the app in front, or copies it when no field takes it.
    void insertClipboard(const ClipboardEntry& entry);

private:
    // What the asker of a background write is told once it has ended, from the failure's sentence, if any.
    using Outcome = std::function<std::optional<QString>(const std::optional<QString>& failure, quint64 sequence)>;
    // Writes the whole library in the background; `outcome` runs on the main thread when the write has ended.
    Saving writeLater(const NoteLibrary& library, Outcome outcome);
    Task<void> awaitWrite(
        Spawned<void> written, quint64 sequence, Outcome outcome, std::shared_ptr<std::optional<QString>> told);
    // Writes the whole library before it returns, after a write under way, or throws the write's failure.
    void writeLibrary(const NoteLibrary& library);
    // The first write that succeeds after a note's failed one takes that failure's sentence out of the message.
    void writeSucceeded(quint64 sequence);
    NoteLibrary libraryOf(std::vector<Transcript> notes, std::vector<NoteProject> projectList) const;
    NoteLibrary librarySnapshot() const;
    void showLoadedLibrary(const NoteLibrary& library);
    Task<void> unlockNotes();
    // The stored library with what was made while it was locked, in one write; `told` says that it is open.
    void showUnlockedLibrary(const NoteLibrary& stored, const QString& told);
    // The stored scratchpad, two line feeds, then the text written while it was locked.
    static QString joinedScratchpads(const QString& stored, const QString& writtenWhileLocked);
    Task<void> pollClipboard(quint64 changeCount);
    Task<void> insertClipboardText(QString text);

    Services services_;
    std::unique_ptr<HistoryStore> store_;
    bool historyAvailable_ = false; // until a load or an unlock has opened the notes in this run
    bool waitsForKeyring_ = false; // the start found no keyring
    std::vector<Transcript> pendingNotes_; // saved while the notes were unavailable
    struct NoteFailure
    {
        QString sentence;
        quint64 sequence = 0; // of the write that failed
    };
    std::optional<NoteFailure> unsavedNoteFailure_; // until a later write succeeds
    FileWriter writer_;
    quint64 writesAsked_ = 0; // each write's number, in the order asked
    quint64 lastWritten_ = 0; // of the newest write that succeeded
    int writesPending_ = 0;
    bool scratchpadChangedWhileLocked_ = false;
    bool clipboardChangedWhileLocked_ = false;
    quint64 clipboardChangeCount_ = 0;
    bool clipboardPollRunning_ = false;
};

} // namespace zindle
