#pragma once
// The controller with an editor in front, a notes file prepared on disk under a known key, and the means to start
// the store, dictate one note and read the notes file back as a fresh reader would.

#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/ProviderKeys.h"
#include "FakeEditor.h"
#include "StoreFixture.h"

#include "Storage/HistoryStore.h"

namespace zindle::testing {

class NotesFixture : public StoreFixture
{
protected:
    static constexpr qint64 editorPid = 100;

    NotesFixture() { field = focusFakeEditor(fake, *accessibility, editorPid); }

    QString notesPath() const { return folder.filePath(QStringLiteral("history.encrypted")); }
    QString keyItem() const { return KeychainStore::standardService() + QStringLiteral("/history-key"); }

    // Writes `library` as the notes file, sealed with `key`, which the keyring holds unless `keyInKeyring` is false.
    void storeNotes(const NoteLibrary& library, bool keyInKeyring = true)
    {
        HistoryStore writer(notesPath(), [this](bool) { return std::optional(key); }, [](const QByteArray&, bool) {});
        writer.load(false);
        writer.save(library);
        if (keyInKeyring)
            fake.secrets->items.insert(keyItem(), key);
    }

    // The notes file as a fresh reader with the key sees it.
    NoteLibrary storedNotes() const
    {
        HistoryStore reader(notesPath(), [this](bool) { return std::optional(key); }, [](const QByteArray&, bool) {});
        return reader.load(false);
    }

    AppStore& startStore()
    {
        AppStore& started = makeStore();
        started.start();
        EXPECT_TRUE(keyringDone(started));
        return started;
    }

    // The keyring answers from a thread of its own, so this waits on the loop rather than moving the clock.
    bool keyringDone(const AppStore& running)
    {
        return runUntil([&] { return !running.keys().credentialsBusy; });
    }

    // Lets the store's tasks run, moving the test clock while they wait, until `done` holds.
    template <class Condition>
    bool settle(Condition done)
    {
        for (int turn = 0; turn < 5000 && !done(); ++turn) {
            runPending();
            if (!done())
                clock.advance(std::chrono::milliseconds(10));
        }
        return done();
    }

    // One local dictation of `words`, to its end.
    void dictate(AppStore& running, const QString& words)
    {
        local.transcript = words;
        running.localModels().modelsInstalled = true;
        running.session().begin({});
        ASSERT_TRUE(settle([&] { return running.sessionState().phase.get() == SessionPhase::recording; }));
        speakForASecond(*fake.microphone);
        running.session().finish();
        ASSERT_TRUE(settle([&] { return !isActive(running.sessionState().phase); }));
        ASSERT_TRUE(writesEnded(running));
    }

    static Transcript note(const QString& text, qint64 secondsAgo, std::optional<QUuid> project = std::nullopt)
    {
        Transcript made;
        made.id = QUuid::createUuid();
        made.date = Clock::current().currentDateTime().addSecs(-secondsAgo);
        made.raw = text;
        made.text = text;
        made.appName = QStringLiteral("Mousepad");
        made.projectID = project;
        return made;
    }

    QByteArray key = QByteArray(HistoryStore::keyBytes, '\x2a');
    std::shared_ptr<FakeElement> field;
};

} // namespace zindle::testing
