/*
 * Checks that notes, clipboard history, scratchpad and projects survive a locked or missing
 * keyring, failing or queued writes, and project summaries. A test usually seals a notes file,
 * starts a store on it, acts through the store and reads the file back with storedNotes(), so
 * memory and disk are compared apart. The reader uses the fixture's `key`: where the store made
 * its own key, the test must copy it from the keyring first. Keyring and disk answer from threads
 * of their own, so tests wait with keyringDone(), runUntil() or writesEnded(), while settle()
 * moves the test clock for tasks.
 */
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "HeldDisk.h"
#include "NotesFixture.h"

#include <QDir>
#include <QLocale>

#include <csignal>

#include <sys/resource.h>

namespace zindle::testing {
namespace {

// While it lives, files cannot grow past a few bytes: writes fail as on a full disk, even for root.
class FullDisk
{
public:
    // Going past the limit raises SIGXFSZ, whose default action ends the process. It is ignored
    // before the body lowers the limit, so that a write returns an error instead.
    FullDisk() : signal_(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Starts from the old limits and lowers only the soft one. The hard limit stays as it was,
        // which lets the destructor raise the soft one again without privileges.
        rlimit small = previous_;
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Undoes the constructor in reverse: the limit goes first, because a write on another thread
    // would kill the process if the signal had its default action back while the limit was still
    // low.
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, signal_);
    }
    // The limit belongs to the whole process, so the destructor of a copy would lift it while the
    // original still counted on it.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    // Takes the type of a signal handler from the macro, since standard C++ has no name for it.
    decltype(SIG_IGN) signal_;
    rlimit previous_ = {};
};

// Leaves `writeNotes` alone, so the failures in these tests come from the file system itself: a
// size limit, or a directory where the file should be.
class NotesTests : public NotesFixture
{};

class SavingTests : public NotesFixture
{
protected:
    // `disk` is already constructed when this body runs, and no store exists yet, so the store's
    // writes go through the held disk from the first one on.
    SavingTests() { writeNotes = disk.writer(); }

    // Returns once the store has taken the text in. Without the time and the turn of the loop, the
    // next copy could replace this one on the clipboard before it was seen.
    void copyElsewhere(const QString& text)
    {
        fake.clipboard->copyFromOtherApp(text);
        clock.advance(std::chrono::milliseconds(700));
        runPending();
    }

    // begun() and written() count separately, which lets a test tell a write that is being held
    // from one that has landed.
    HeldDisk disk;
};

TEST_F(SavingTests, TheTextGoesInBeforeTheNoteIsWrittenOnceAndAFailedWriteIsStillTold)
{
    AppStore& store = startStore();
    // There was no file and no key, so the store made a key of its own. Without taking it over,
    // storedNotes() would try to open the file with the fixture's key.
    key = fake.secrets->items.value(keyItem());
    // The steps of dictate() are written out because it ends by waiting for the writes, and this
    // write cannot end before letGo().
    local.transcript = QStringLiteral("held by the disk");
    store.localModels().modelsInstalled = true;
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    fake.microphone->speak(std::vector<float>(16000, 0.3f));
    store.session().finish();
    ASSERT_TRUE(settle([&] { return !isActive(store.sessionState().phase); }));
    EXPECT_TRUE(field->content->contains(u"by the disk")) << field->content->toStdString();
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete);
    EXPECT_EQ(store.library().history->size(), 1u);
    // The write begins on the writer's own thread, which a busy machine may start after the text went in.
    ASSERT_TRUE(runUntil([&] { return disk.begun() == 1; }));
    EXPECT_FALSE(QFile::exists(notesPath())) << "the text went in while the disk held the note";

    disk.letGo();
    ASSERT_TRUE(writesEnded(store));
    EXPECT_EQ(disk.written(), 1) << "the clipboard history and the note in one write";
    EXPECT_EQ(storedNotes().transcripts, store.library().history.get());
    EXPECT_EQ(storedNotes().clipboard->front().text, store.library().history->front().text);

    // A full disk: the text goes in, the note stays in memory, and the message says that it was not saved.
    disk.fill();
    dictate(store, QStringLiteral("lost to a full disk"));
    EXPECT_TRUE(field->content->contains(u"a full disk")) << field->content->toStdString();
    EXPECT_TRUE(store.sessionState().message->contains(u"Couldn't save history: Cannot write "))
        << store.sessionState().message->toStdString();
    // The end of the message is the system's own text for ENOSPC, so the cause of the failure has
    // to come through from the writer unchanged.
    EXPECT_TRUE(store.sessionState().message->endsWith(u"No space left on device"))
        << store.sessionState().message->toStdString();
    EXPECT_EQ(store.library().history->size(), 2u);
    // Two notes in memory but one on disk: the failed write left the earlier file whole.
    EXPECT_EQ(storedNotes().transcripts.size(), 1u);
}

TEST_F(SavingTests, WritesThatQueueKeepTheNewestStateAndQuittingWaitsForThem)
{
    AppStore& store = startStore();
    key = fake.secrets->items.value(keyItem());
    copyElsewhere(QStringLiteral("one"));
    // The first write must be under way before the next copies come. Were it still queued, all
    // three copies could share one write and the count of two below would not hold.
    ASSERT_TRUE(runUntil([&] { return disk.begun() == 1; }));
    copyElsewhere(QStringLiteral("two"));
    copyElsewhere(QStringLiteral("three"));
    ASSERT_EQ(store.library().clipboardItems->size(), 3u);
    EXPECT_EQ(disk.begun(), 1) << "the later copies wait behind the held write";

    // Quitting waits for the held write, so the disk has to let go while the call is running; a
    // release placed after the call would never be reached.
    disk.letGoDuring([&] { store.prepareToQuit(); });
    // Without the wait the newer library would land first, and the held one over it.
    EXPECT_EQ(storedNotes().clipboard, std::optional(store.library().clipboardItems.get()));
    EXPECT_EQ(disk.written(), 2) << "the two copies that queued were written once";
    // Looked at again when no write is left, so that a late one cannot have put an older library
    // over the newest.
    ASSERT_TRUE(writesEnded(store));
    EXPECT_EQ(storedNotes().clipboard, std::optional(store.library().clipboardItems.get()));
}

const QString lockedSentence =
    QStringLiteral("Saved notes are locked. Unlock them in General; dictation can still insert text.");
// Compared with endsWith(), as the message may say something else before it.
const QString heldSentence =
    QStringLiteral("This note is held in memory. Unlock saved notes in General before quitting to keep it.");

TEST_F(NotesTests, WhatWasMadeWhileLockedJoinsTheStoredLibraryOnUnlock)
{
    NoteProject project{QUuid::createUuid(), QStringLiteral("Launch"), QDateTime::currentDateTimeUtc(), {}, {}};
    NoteLibrary stored;
    // Stored newest first, the order in which the history is expected after the unlock.
    stored.transcripts = {note(QStringLiteral("stored newer"), 60), note(QStringLiteral("stored older"), 120)};
    stored.projects = {project};
    stored.activeProjectID = project.id;
    stored.scratchpad = QStringLiteral("Stored text");
    stored.clipboard = std::vector<ClipboardEntry>{{QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
        QStringLiteral("an old copy"), QStringLiteral("Firefox"), std::nullopt}};
    storeNotes(stored);
    // Kept as raw bytes, so that even a rewrite that decodes to the same library would show. The
    // lambda closes the file before the store opens it.
    const QByteArray fileBefore = [&] {
        QFile file(notesPath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // Locked before the store starts, but the key is in the keyring all the same, so the later
    // unlock can find it.
    fake.secrets->locked = true;

    AppStore& store = startStore();
    EXPECT_TRUE(store.library().historyLocked);
    EXPECT_EQ(store.sessionState().message.get(), lockedSentence);

    dictate(store, QStringLiteral("made while locked"));
    EXPECT_TRUE(store.sessionState().message->endsWith(heldSentence)) << store.sessionState().message->toStdString();
    ASSERT_EQ(store.library().history->size(), 1u);
    // A copy, because the unlock puts a longer list in place of the history and the test still
    // needs this id.
    const Transcript pending = store.library().history->front();
    store.library().appendToScratchpad(QStringLiteral("Typed while locked"));
    EXPECT_EQ(store.sessionState().message.get(), u"Scratchpad is held in memory. Unlock saved notes before quitting.");
    EXPECT_TRUE(store.library().holdsUnsavedNotes());
    {
        QFile file(notesPath());
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(file.readAll(), fileBefore) << "nothing is written while the notes are locked";
    }

    // The waiting message can be read at once, since the keyring's answer arrives only when the
    // loop runs in keyringDone().
    store.library().unlockHistory();
    EXPECT_EQ(
        store.sessionState().message.get(), u"Waiting for keyring\u2026 You can still move or close this window.");
    ASSERT_TRUE(keyringDone(store));
    EXPECT_EQ(store.sessionState().message.get(), u"Saved notes unlocked for this session. Dictation won't ask again.");
    EXPECT_FALSE(store.library().historyLocked);
    EXPECT_TRUE(store.library().historyAvailable());
    EXPECT_FALSE(store.library().holdsUnsavedNotes());
    // One note held in memory and two from the file, the held one first because it is the newest.
    ASSERT_EQ(store.library().history->size(), 3u);
    EXPECT_EQ(store.library().history->at(0).id, pending.id);
    EXPECT_EQ(store.library().history->at(1).text, u"stored newer");
    // For the scratchpad neither side wins: the stored text comes first, then a blank line, then
    // what was typed while locked.
    EXPECT_EQ(store.library().scratchpad.get(), u"Stored text\n\nTyped while locked");
    ASSERT_EQ(store.library().clipboardItems->size(), 1u) << "the history changed while locked, so it is kept";
    // The one entry left is the dictation's own; "an old copy" from the file gives way to the list
    // that changed in memory.
    EXPECT_EQ(store.library().clipboardItems->front().source, u"Dictation");
    EXPECT_EQ(store.library().projects.get(), stored.projects);
    EXPECT_EQ(store.library().activeProjectID.get(), project.id);
    ASSERT_EQ(store.sessionState().recentDictations->size(), 3u);
    EXPECT_EQ(store.sessionState().recentDictations->at(0).id, pending.id);
    EXPECT_EQ(store.sessionState().recentDictations->at(2).text, u"stored older");

    // Read without waiting for the writer, so the joined library has to be on disk by the time the
    // keyring is done.
    const NoteLibrary written = storedNotes();
    EXPECT_EQ(written.transcripts, store.library().history.get());
    EXPECT_EQ(written.scratchpad, store.library().scratchpad.get());
    EXPECT_EQ(written.clipboard, std::optional(store.library().clipboardItems.get()));
    EXPECT_EQ(written.activeProjectID, project.id);
}

// With no keyring at the start, the window says what that stops; dictation types its words and keeps the note in
// memory, never in the clear; a key cannot be saved, and says so. When the keyring service comes onto the bus, the
// notes open with the new note in them, and the saved key is read.
TEST_F(NotesTests, WithoutAKeyringDictationTypesAndTheKeyringIsPickedUpWhenItReturns)
{
    NoteLibrary stored;
    stored.transcripts = {note(QStringLiteral("stored"), 60)};
    storeNotes(stored);
    fake.secrets->items.insert(KeychainStore::standardService() + QStringLiteral("/openrouter-key"), "sk-or-saved");
    // Set after the key and the file are in place: both exist, but the store cannot get at them,
    // which is why keySaved is still false below.
    fake.secrets->unavailable = true;
    AppStore& store = startStore();
    EXPECT_EQ(store.sessionState().message.get(),
        u"The keyring is not available, so saved keys and notes can't be opened. Dictation still types your words, "
        u"and new notes are kept in memory until the keyring returns.");
    EXPECT_FALSE(store.keys().keySaved);

    dictate(store, QStringLiteral("made without a keyring"));
    EXPECT_TRUE(field->content->contains(u"made without a keyring")) << field->content->toStdString();
    EXPECT_TRUE(store.library().holdsUnsavedNotes());
    // The fixture reads with its own copy of the key, so it can look into the file while the store
    // cannot.
    EXPECT_EQ(storedNotes(), stored) << "nothing is written without the keyring";

    store.keys().apiKeyDraft = QStringLiteral("sk-or-new");
    store.keys().saveKey();
    ASSERT_TRUE(keyringDone(store));
    EXPECT_EQ(store.sessionState().message.get(), u"The keyring is not available, so nothing was saved.");

    fake.secrets->startService();
    // Waits for both signs, because the notes and the saved provider key are opened separately and
    // either may be ready first.
    ASSERT_TRUE(runUntil([&] { return !store.keyringAway() && store.keys().keySaved; }));
    EXPECT_EQ(store.sessionState().message.get(), u"The keyring is back: saved keys and notes are open again.");
    EXPECT_FALSE(store.library().historyLocked);
    EXPECT_FALSE(store.library().holdsUnsavedNotes());
    // The joined library goes out on the writer's thread, so the file is read only after that has
    // ended.
    ASSERT_TRUE(writesEnded(store));
    const NoteLibrary written = storedNotes();
    ASSERT_EQ(written.transcripts.size(), 2u);
    // The dictated note is compared by `raw`, the words as they were recognised; note() gives the
    // stored one the same `raw` and `text`.
    EXPECT_EQ(written.transcripts[0].raw, u"made without a keyring");
    EXPECT_EQ(written.transcripts[1].text, u"stored");
}

TEST_F(NotesTests, AFailedUnlockKeepsTheLockAndWhatWasHeld)
{
    NoteLibrary stored;
    stored.transcripts = {note(QStringLiteral("stored"), 60)};
    // The file exists but its key is not in the keyring. The store must stay locked rather than
    // make a new key, which could not open this file.
    storeNotes(stored, false);
    AppStore& store = startStore();
    ASSERT_TRUE(store.library().historyLocked);
    dictate(store, QStringLiteral("made while locked"));

    store.library().unlockHistory();
    ASSERT_TRUE(keyringDone(store));
    EXPECT_EQ(store.sessionState().message.get(),
        u"Notes remain locked: The saved notes key is unavailable. Existing notes are untouched.");
    EXPECT_TRUE(store.library().historyLocked);
    EXPECT_TRUE(store.library().holdsUnsavedNotes());
    // Only the held note is there; the stored one stays out of the history as long as the file
    // cannot be opened.
    EXPECT_EQ(store.library().history->size(), 1u);
    fake.secrets->items.insert(keyItem(), key);
    EXPECT_EQ(storedNotes(), stored) << "the file is untouched";

    // A wrong key opens nothing either.
    fake.secrets->items.insert(keyItem(), QByteArray(HistoryStore::keyBytes, '\x07'));
    // The key now in the keyring has the right length but other bytes, so the refusal comes from
    // the decryption, as the message says.
    store.library().unlockHistory();
    ASSERT_TRUE(keyringDone(store));
    EXPECT_TRUE(
        store.sessionState().message->startsWith(u"Notes remain locked: The saved notes could not be decrypted"));
    EXPECT_TRUE(store.library().historyLocked);
}

TEST_F(NotesTests, WithNeitherKeyNorFileTheUnlockCreatesTheKeyAndSavesWhatWasHeld)
{
    // The keyring could not be asked without a prompt at start, so no key could be stored.
    fake.secrets->locked = true;
    AppStore& store = startStore();
    ASSERT_TRUE(store.library().historyLocked);
    dictate(store, QStringLiteral("made while locked"));

    store.library().unlockHistory();
    ASSERT_TRUE(keyringDone(store));
    EXPECT_EQ(store.sessionState().message.get(), u"Saved notes unlocked for this session. Dictation won't ask again.");
    EXPECT_FALSE(store.library().historyLocked);
    // Here a new key is right, because there is no file that it could shut out. It has to be taken
    // from the keyring before storedNotes() can read what was saved.
    ASSERT_TRUE(fake.secrets->items.contains(keyItem()));
    key = fake.secrets->items.value(keyItem());
    EXPECT_EQ(key.size(), HistoryStore::keyBytes);
    const NoteLibrary written = storedNotes();
    ASSERT_EQ(written.transcripts.size(), 1u);
    EXPECT_EQ(written.transcripts.front().raw, u"made while locked");
}

TEST_F(NotesTests, AScratchpadWrittenBeforeTheStartUpLoadEndsJoinsTheStoredOne)
{
    NoteLibrary stored;
    stored.scratchpad = QStringLiteral("Stored text");
    storeNotes(stored);
    AppStore& store = makeStore();
    // start() is called directly because startStore() would wait for the keyring. The edit has to
    // fall between the start and the end of the load.
    store.start();
    store.library().scratchpad = QStringLiteral("Early words");
    // The text is set directly, as an edit in the window would leave it, and this call reports the
    // edit. The load then has to join the two texts instead of putting the stored one over the new
    // words.
    store.library().noteScratchpadEdit();
    ASSERT_TRUE(keyringDone(store));
    EXPECT_EQ(store.library().scratchpad.get(), u"Stored text\n\nEarly words");
    EXPECT_FALSE(store.library().holdsUnsavedNotes());
    EXPECT_EQ(storedNotes().scratchpad, store.library().scratchpad.get());
}

TEST_F(NotesTests, ANoteWhoseWriteFailsIsKeptAndTheNextWriteStoresIt)
{
    AppStore& store = startStore();
    dictate(store, QStringLiteral("first note"));
    key = fake.secrets->items.value(keyItem());
    ASSERT_EQ(storedNotes().transcripts.size(), 1u);

    {
        // Named, so that it lives to the end of the block; an unnamed one would lift the limit at
        // once. dictate() waits for its writes, so the write has failed before the block ends.
        const FullDisk full;
        dictate(store, QStringLiteral("second note"));
    }
    EXPECT_TRUE(store.sessionState().message->contains(u"Couldn't save history: "))
        << store.sessionState().message->toStdString();
    ASSERT_EQ(store.library().history->size(), 2u) << "the note is kept in memory";
    EXPECT_EQ(store.library().history->front().raw, u"second note");
    // The second note is only in memory, and the file still opens with the first one in it.
    EXPECT_EQ(storedNotes().transcripts.size(), 1u);

    // Room again: the next write of the library, whatever made it, stores the note, and the failure is over.
    EXPECT_TRUE(store.library().persistLibrary());
    // The file is read straight after persistLibrary() returned true, so that result has to mean
    // that the library was written and not merely queued.
    EXPECT_EQ(storedNotes().transcripts, store.library().history.get());
    EXPECT_FALSE(store.sessionState().message->contains(u"Couldn't save history"))
        << store.sessionState().message->toStdString();

    // A failure that no later write mended gets its last chance as the app quits.
    {
        const FullDisk full;
        dictate(store, QStringLiteral("third note"));
    }
    ASSERT_EQ(store.library().history->size(), 3u);
    // Three notes in memory and two on disk. No write follows until prepareToQuit(), so the third
    // note can reach the file only through it.
    EXPECT_EQ(storedNotes().transcripts.size(), 2u);
    store.prepareToQuit();
    EXPECT_EQ(storedNotes().transcripts, store.library().history.get());

    // A file that cannot be replaced fails the same way, and the note stays too.
    ASSERT_TRUE(QFile::remove(notesPath()) && QDir().mkdir(notesPath()));
    // A directory now stands at the path of the notes file. A file cannot be renamed over a
    // directory, so the write fails even for root, without any limit on size.
    dictate(store, QStringLiteral("fourth note"));
    EXPECT_TRUE(store.sessionState().message->contains(u"Couldn't save history: "))
        << store.sessionState().message->toStdString();
    EXPECT_EQ(store.library().history->size(), 4u);
    // The list of recent dictations takes the note in as well, although it was never written.
    EXPECT_EQ(store.sessionState().recentDictations->front().raw, u"fourth note");
}

TEST_F(NotesTests, DeletingAProjectsNoteDropsItsSummaryButNotItsEnd)
{
    // The project has both a summary and an end, so the test can tell that one goes and the other
    // stays.
    NoteProject project{QUuid::createUuid(), QStringLiteral("Launch"), QDateTime::currentDateTimeUtc(),
        QStringLiteral("A summary."), QDateTime::currentDateTimeUtc()};
    NoteLibrary stored;
    stored.transcripts = {note(QStringLiteral("in the project"), 60, project.id), note(QStringLiteral("other"), 90)};
    stored.projects = {project};
    storeNotes(stored);
    AppStore& store = startStore();
    store.library().deleteTranscript(stored.transcripts.front().id);
    ASSERT_EQ(store.library().history->size(), 1u);
    // The summary was drawn from notes that included the deleted one and could still repeat its
    // words. The end stays, because deleting a note does not reopen a project.
    EXPECT_FALSE(store.library().projects->front().summary);
    EXPECT_TRUE(store.library().projects->front().finishedAt);
    EXPECT_EQ(storedNotes().projects, store.library().projects.get());
    // One condition rather than two checks: with an empty list the && stops at the size, and
    // front() is never called.
    EXPECT_TRUE(store.sessionState().recentDictations->size() == 1u &&
        store.sessionState().recentDictations->front().text == u"other");
}

class ProjectTests : public NotesFixture
{
protected:
    // Summaries are dated with month names from the default locale, so it is fixed here and does
    // not depend on the machine. It is global to the process, hence the destructor that puts it
    // back.
    ProjectTests() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~ProjectTests() override { QLocale::setDefault(userLocale); }

    // Initialised before the constructor's body runs, so it holds the default locale from before
    // the change.
    const QLocale userLocale;

    // A started store whose notes hold one open project with the given notes, oldest last.
    AppStore& storeWithProject(std::vector<QString> texts)
    {
        project = NoteProject{QUuid::createUuid(), QStringLiteral("Launch"), QDateTime::currentDateTimeUtc(), {}, {}};
        NoteLibrary stored;
        qint64 age = 60;
        // `age` grows before it is used: the first text is 120 seconds old, the second 180, and so
        // on. Texts are therefore given newest first.
        for (const QString& text : texts)
            stored.transcripts.push_back(note(text, age += 60, project.id));
        stored.projects = {project};
        // The project starts active, so a test can see whether finishing it clears that and
        // whether a failure leaves it alone.
        stored.activeProjectID = project.id;
        storeNotes(stored);
        AppStore& store = startStore();
        // Set by hand because no cleanup model is installed in these tests, and finishProject()
        // refuses to summarise locally without one.
        store.localModels().cleanupInstalled = true;
        return store;
    }

    NoteProject project;
};

TEST_F(ProjectTests, AProjectIsAskedForCreatedPausedRenamedAndActivatedAgain)
{
    AppStore& store = startStore();
    key = fake.secrets->items.value(keyItem());
    store.noteProjects().requestProject();
    EXPECT_EQ(store.section.get(), u"Projects");
    ASSERT_TRUE(store.noteProjects().showNewProject);
    store.noteProjects().newProjectName = QStringLiteral("   ");
    store.noteProjects().createProject();
    EXPECT_TRUE(store.library().projects->empty()) << "a blank name creates nothing";

    // Spaces are trimmed before the name is cut: 134 characters become 130, then 120. Cut first,
    // the two leading spaces would count and only 118 letters would be left.
    store.noteProjects().newProjectName = QStringLiteral("  ") + QString(130, u'n') + QStringLiteral("  ");
    store.noteProjects().createProject();
    ASSERT_EQ(store.library().projects->size(), 1u);
    const NoteProject created = store.library().projects->front();
    EXPECT_EQ(created.name, QString(120, u'n'));
    EXPECT_EQ(store.sessionState().message.get(),
        QStringLiteral("New dictations will be saved in ") + QString(120, u'n') + u'.');
    EXPECT_EQ(store.library().activeProjectID.get(), created.id);
    EXPECT_EQ(store.noteProjects().selectedProjectID.get(), created.id);
    EXPECT_FALSE(store.noteProjects().showNewProject);

    store.noteProjects().requestProject();
    EXPECT_EQ(store.sessionState().message.get(), u"Finish or pause the current project before starting another.");
    store.noteProjects().pauseProject();
    // Pausing only clears the active project; the project itself stays in the list and can be
    // renamed and activated again.
    EXPECT_FALSE(store.library().activeProjectID.get());
    store.noteProjects().renameProject(created.id, QStringLiteral("  Release  "));
    EXPECT_EQ(store.library().projects->front().name, u"Release");
    store.noteProjects().activateProject(store.library().projects->front());
    EXPECT_EQ(store.library().activeProjectID.get(), created.id);
    const NoteLibrary written = storedNotes();
    EXPECT_EQ(written.projects, store.library().projects.get());
    EXPECT_EQ(written.activeProjectID, created.id);

    store.historyEnabled = false;
    // Paused first, so that the refusal comes from the disabled history and not from a project
    // that is still open.
    store.noteProjects().pauseProject();
    store.noteProjects().requestProject();
    EXPECT_EQ(store.sessionState().message.get(), u"Enable local history before starting a project.");
}

TEST_F(ProjectTests, ProjectChangesThatCannotBeWrittenAreUndone)
{
    fake.secrets->locked = true;
    NoteLibrary none;
    // The fixture seals the file with its own key and does not ask the keyring, so the lock set
    // above does not stop it.
    storeNotes(none);
    AppStore& store = startStore();
    ASSERT_TRUE(store.library().historyLocked);
    NoteProject project{QUuid::createUuid(), QStringLiteral("Launch"), QDateTime::currentDateTimeUtc(), {}, {}};
    // Put straight into memory, because a locked library loads no projects and the calls below
    // need one to change.
    store.library().projects = {project};
    store.noteProjects().newProjectName = QStringLiteral("New");
    store.noteProjects().createProject();
    EXPECT_EQ(store.library().projects->size(), 1u) << "no project is created while the notes are locked";

    store.noteProjects().activateProject(project);
    EXPECT_EQ(store.sessionState().message.get(), u"History could not be loaded; project changes cannot be saved.");
    // A change that cannot be saved must not stay in memory either, or the window would show a
    // state that is lost at the next start.
    EXPECT_FALSE(store.library().activeProjectID.get());
    store.noteProjects().renameProject(project.id, QStringLiteral("Renamed"));
    EXPECT_EQ(store.library().projects->front().name, u"Launch");
}

TEST_F(ProjectTests, FinishingWritesTheSummaryFromTheNotesOldestFirst)
{
    AppStore& store = storeWithProject({QStringLiteral("newer words"), QStringLiteral("older words")});
    // notes() gives the project's notes oldest first, the reverse of the history, so that the
    // summary follows the order in which they were spoken.
    ASSERT_EQ(store.noteProjects().notes(project).size(), 2u);
    EXPECT_EQ(store.noteProjects().notes(project).front().text, u"older words");
    local.cleanedText = QStringLiteral("Overview: a launch.");
    // Returns while the summary is still being made; the model's answer comes only when settle()
    // lets the tasks run.
    store.noteProjects().finishProject(project);
    EXPECT_TRUE(store.noteProjects().summarizing);
    EXPECT_EQ(store.sessionState().message.get(), u"Creating your project summary\u2026");
    ASSERT_TRUE(settle([&] { return !store.noteProjects().summarizing; }));
    EXPECT_EQ(
        store.sessionState().message.get(), u"Project finished. Your notes and summary are saved on this computer.");
    // Both notes fit into one request, so the model is asked once and its answer is the summary as
    // it stands.
    ASSERT_EQ(local.cleanedInputs.size(), 1u);
    const QString& source = local.cleanedInputs.front();
    // Each note opens with its date, the month abbreviated, in the user's locale.
    const QDate older = store.noteProjects().notes(project).front().date.toLocalTime().date();
    EXPECT_TRUE(source.startsWith(u'[' + QLocale().monthName(older.month(), QLocale::ShortFormat)))
        << source.toStdString();
    EXPECT_LT(source.indexOf(u"older words"), source.indexOf(u"newer words"));
    EXPECT_TRUE(source.contains(u"]\nolder words\n\n["));
    EXPECT_TRUE(local.cleanedPrompts.front().startsWith(
        u"Summarise these dictated project notes in their original language.\nUse short sections"));
    // The length stands in for the rest of the prompt, of which only the opening is spelled out.
    // Rewording the prompt usually means a new number here.
    EXPECT_EQ(local.cleanedPrompts.front().size(), 450);
    EXPECT_FALSE(local.cleanups.front().editing);
    EXPECT_FALSE(store.library().activeProjectID.get()) << "new dictations join no project";
    EXPECT_EQ(store.library().projects->front().summary, u"Overview: a launch.");
    EXPECT_TRUE(store.library().projects->front().finishedAt);
    EXPECT_EQ(storedNotes().projects, store.library().projects.get());

    // Continuing it opens it again.
    store.noteProjects().activateProject(store.library().projects->front());
    // A continued project will gain notes that the old summary does not cover, so the summary goes
    // together with the end.
    EXPECT_FALSE(store.library().projects->front().summary);
    EXPECT_FALSE(store.library().projects->front().finishedAt);
}

TEST_F(ProjectTests, LongNotesAreSummarisedInPiecesThatMustShrink)
{
    AppStore& store = storeWithProject({QString(10'500, u'w')});
    local.cleanedText = QStringLiteral("Short.");
    store.noteProjects().finishProject(project);
    ASSERT_TRUE(settle([&] { return !store.noteProjects().summarizing; }));
    // Two pieces and one joining request. The note and its date line exceed 7,000 characters, so
    // they go out as 7,000 and the rest; the two answers, joined by a blank line, make 14
    // characters and fit into the third.
    ASSERT_EQ(local.cleanedInputs.size(), 3u) << store.sessionState().message->toStdString();
    EXPECT_EQ(local.cleanedInputs[0].size(), 7'000);
    EXPECT_EQ(local.cleanedInputs[2], u"Short.\n\nShort.");
    EXPECT_EQ(store.library().projects->front().summary, u"Short.");

    // A model that answers with what it was given never gets below the limit.
    store.noteProjects().activateProject(store.library().projects->front());
    // Without a fixed answer the fake returns its input, so the joined answers are as long as the
    // notes were.
    local.cleanedText.reset();
    local.cleanedInputs.clear();
    store.noteProjects().finishProject(store.library().projects->front());
    ASSERT_TRUE(settle([&] { return !store.noteProjects().summarizing; }));
    EXPECT_EQ(store.sessionState().message.get(),
        u"Couldn't create the summary: The summary could not be reduced. Your project notes are unchanged. Your "
        u"notes are saved.");
    // Only the two pieces were sent. As the result had not shrunk, the work stops after one round
    // instead of splitting the same text for ever.
    EXPECT_EQ(local.cleanedInputs.size(), 2u);
    EXPECT_FALSE(store.library().projects->front().summary);
}

TEST_F(ProjectTests, ASummaryThatCannotBeWrittenOrStartedSaysWhy)
{
    AppStore& store = storeWithProject({QStringLiteral("some words")});
    // Neither in the library nor named by any note, so finishing it finds nothing to summarise and
    // stops before any model is asked.
    const NoteProject empty{QUuid::createUuid(), QStringLiteral("Empty"), QDateTime::currentDateTimeUtc(), {}, {}};
    store.noteProjects().finishProject(empty);
    EXPECT_EQ(store.sessionState().message.get(), u"Dictate a note before summarising this project.");
    store.localModels().cleanupInstalled = false;
    store.noteProjects().finishProject(project);
    EXPECT_EQ(
        store.sessionState().message.get(), u"Download the cleanup model in Processing to summarise this project.");
    store.mode = ProcessingMode::api;
    store.noteProjects().finishProject(project);
    EXPECT_FALSE(store.noteProjects().summarizing) << "no cloud client without a key or an account";
    // Mode and model are both put back, so that the next attempt gets as far as the model and
    // fails there.
    store.mode = ProcessingMode::local;
    store.localModels().cleanupInstalled = true;

    local.cleanupError = QStringLiteral("The cleanup model stopped.");
    store.noteProjects().finishProject(project);
    ASSERT_TRUE(settle([&] { return !store.noteProjects().summarizing; }));
    EXPECT_EQ(store.sessionState().message.get(),
        u"Couldn't create the summary: The cleanup model stopped. Your notes are saved.");
    // A failed summary leaves the project active and without an end, so new dictations still join
    // it and finishing can be tried again.
    EXPECT_EQ(store.library().activeProjectID.get(), project.id);
    EXPECT_FALSE(store.library().projects->front().finishedAt);
}

} // namespace
} // namespace zindle::testing
