// Unlocking the notes from the window: the key is read with the keyring's prompt allowed, the stored library is
// opened with it, and what was made while the notes were locked (notes, the scratchpad, the clipboard history)
// joins it in one write. A failure leaves the locked state and everything held in memory as it was.

#include "AppStore/NotesLibrary.h"

#include "AppStore/ProviderKeys.h"
#include "Core/ClipboardLedger.h"
#include "Core/ZindleError.h"
#include "Storage/HistoryStore.h"
#include "Storage/KeychainStore.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <set>

namespace zindle {

namespace {

constexpr size_t recentLength = 3;

// The recent dictations, then the notes not among them, newest first (equal dates keep that order), three at most.
std::vector<Transcript> newestRecent(const std::vector<Transcript>& recent, const std::vector<Transcript>& notes)
{
    std::vector<std::pair<size_t, Transcript>> candidates;
    std::set<QUuid> seen;
    for (const std::vector<Transcript>* list : {&recent, &notes}) {
        for (const Transcript& note : *list) {
            if (seen.insert(note.id).second)
                candidates.emplace_back(candidates.size(), note);
        }
    }
    // A stable sort by hand: the library's std::stable_sort warns under this compiler.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.second.date != b.second.date)
            return a.second.date > b.second.date;
        return a.first < b.first;
    });
    std::vector<Transcript> newest;
    for (size_t index = 0; index < candidates.size() && index < recentLength; ++index)
        newest.push_back(std::move(candidates[index].second));
    return newest;
}

} // namespace

void NotesLibrary::unlockHistory()
{
    services_.keys.credentialRequest([this] { return unlockNotes(); });
}

Task<void> NotesLibrary::unlockNotes()
{
    if (services_.dictationRuns() || services_.summarizing())
        co_return;
    QPointer<NotesLibrary> alive(this);
    KeychainStore* keychain = &services_.keychain;
    HistoryStore* notes = store_.get();
    NoteLibrary stored;
    try {
        const std::optional<QByteArray> key =
            co_await keychain->perform([keychain] { return keychain->read(KeychainAccount::historyKey, true); });
        if (!alive)
            co_return;
        if (key) {
            stored = notes->load(false, key);
        } else if (!QFileInfo::exists(notes->path())) {
            // With neither a key nor a file, the start could not store a new key without a prompt; here one may
            // be shown. The main thread leaves the store alone meanwhile: while the notes are locked it writes
            // nothing.
            stored = co_await keychain->perform([notes] { return notes->load(true); });
            if (!alive)
                co_return;
        } else {
            throw ZindleError(QStringLiteral("The saved notes key is unavailable. Existing notes are untouched."));
        }
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& failure) {
        if (alive)
            services_.message = QStringLiteral("Notes remain locked: ") + QString::fromUtf8(failure.what());
        co_return;
    }
    waitsForKeyring_ = false;
    showUnlockedLibrary(stored, QStringLiteral("Saved notes unlocked for this session. Dictation won't ask again."));
    // The keys that the keyring could not give at the start come with the notes.
    co_await services_.keys.load();
}

void NotesLibrary::showUnlockedLibrary(const NoteLibrary& stored, const QString& told)
{
    std::set<QUuid> pendingIDs;
    for (const Transcript& note : pendingNotes_)
        pendingIDs.insert(note.id);
    std::vector<Transcript> merged = pendingNotes_;
    for (const Transcript& note : stored.transcripts) {
        if (!pendingIDs.contains(note.id))
            merged.push_back(note);
    }
    const QString storedScratchpad = stored.scratchpad.value_or(QString());
    // The text written while locked joins the stored one: the user could not see the stored text to keep it.
    const QString chosenScratchpad =
        scratchpadChangedWhileLocked_ ? joinedScratchpads(storedScratchpad, scratchpad) : storedScratchpad;
    const std::vector<ClipboardEntry> chosenClipboard =
        clipboardChangedWhileLocked_ ? clipboardItems.get() : stored.clipboard.value_or(clipboardItems.get());

    NoteLibrary library;
    library.transcripts = merged;
    library.projects = stored.projects;
    library.activeProjectID = stored.activeProjectID;
    library.scratchpad = chosenScratchpad;
    library.clipboard = ClipboardLedger::persisted(chosenClipboard);
    try {
        writeLibrary(library);
    } catch (const std::exception& failure) {
        services_.message = QStringLiteral("Notes remain locked: ") + QString::fromUtf8(failure.what());
        return;
    }

    scratchpad = chosenScratchpad;
    scratchpadChangedWhileLocked_ = false;
    clipboardItems = chosenClipboard;
    clipboardChangedWhileLocked_ = false;
    history = merged;
    projects = stored.projects;
    activeProjectID = stored.activeProjectID;
    services_.recentDictations = newestRecent(services_.recentDictations, merged);
    pendingNotes_.clear();
    historyAvailable_ = true;
    historyLocked = false;
    services_.message = told;
}

} // namespace zindle
