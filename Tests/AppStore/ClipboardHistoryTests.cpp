/*
 * Checks which copies made in other apps enter the clipboard history, in what order they are kept,
 * which of them reach the stored notes, and how an entry goes back into a field or onto the
 * clipboard. A poll notices copies, so each simulated copy is followed by a 700 ms step of the
 * test clock before the list is read. The tests compare the list in memory with the one
 * storedNotes() reads back, and two of them first take `key` from the fake keyring once a store
 * has started. The store must be started with the keyring, clipboard and front app already in the
 * state under test.
 */
#include "NotesFixture.h"

#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NotesLibrary.h"
namespace zindle::testing {
namespace {

using namespace Qt::StringLiterals;

class ClipboardHistoryTests : public NotesFixture
{
protected:
    // Another app copies `text`; the poll's next tick looks at it.
    void copyElsewhere(const QString& text, QStringList types = {QStringLiteral("text/plain")})
    {
        // The copy has to come before the clock moves, since the tick that follows is what finds
        // it. Waiting for the writes at the end lets a caller compare the stored notes straight
        // away.
        fake.clipboard->copyFromOtherApp(text, std::move(types));
        clock.advance(std::chrono::milliseconds(700));
        runPending();
        ASSERT_TRUE(writesEnded(*store));
    }

    QStringList texts(const AppStore& store) const
    {
        QStringList list;
        for (const ClipboardEntry& entry : store.library().clipboardItems.get())
            list.append(entry.text);
        return list;
    }
};

TEST_F(ClipboardHistoryTests, CopiesElsewhereEnterTheHistoryNewestFirstWithoutRepeats)
{
    fake.clipboard->copyFromOtherApp(QStringLiteral("on the clipboard at launch"));
    AppStore& store = startStore();
    key = fake.secrets->items.value(keyItem());
    clock.advance(std::chrono::milliseconds(700));
    runPending();
    EXPECT_TRUE(store.library().clipboardItems->empty()) << "what was there at launch is not a copy";

    copyElsewhere(QStringLiteral("one"));
    ASSERT_EQ(texts(store), QStringList{u"one"_s});
    EXPECT_EQ(store.library().clipboardItems->front().source, u"Mousepad");
    EXPECT_EQ(store.library().clipboardItems->front().persistent, true);
    // The id is compared because a replaced entry would show the same text under a new id.
    const QUuid first = store.library().clipboardItems->front().id;
    copyElsewhere(QStringLiteral("one"));
    EXPECT_EQ(store.library().clipboardItems->front().id, first) << "copying the newest again changes nothing";

    copyElsewhere(QStringLiteral("two"));
    copyElsewhere(QStringLiteral("three"));
    // At this point the list is three, two, one. Copying "two" again moves it to the front instead
    // of adding a fourth entry.
    copyElsewhere(QStringLiteral("two"));
    EXPECT_EQ(texts(store), (QStringList{u"two"_s, u"three"_s, u"one"_s}));
    // A fourth text pushes out the oldest: two, three, one becomes four, two, three.
    copyElsewhere(QStringLiteral("four"));
    EXPECT_EQ(texts(store), (QStringList{u"four"_s, u"two"_s, u"three"_s}));
    EXPECT_EQ(storedNotes().clipboard, std::optional(store.library().clipboardItems.get()));

    // With no app in front there is no name to record, so the source falls back to a fixed text.
    fake.apps->front.reset();
    copyElsewhere(QStringLiteral("five"));
    EXPECT_EQ(store.library().clipboardItems->front().source, u"Copied text");
}

TEST_F(ClipboardHistoryTests, PasswordsMarkedTypesOversizedTextAndSwitchedOffCopiesStayOut)
{
    AppStore& store = startStore();
    // Plain text is offered too, so it is the extra type alone that keeps this copy out.
    copyElsewhere(
        QStringLiteral("secret"), {QStringLiteral("text/plain"), QStringLiteral("x-kde-passwordManagerHint")});
    copyElsewhere(QStringLiteral("hidden"), {QStringLiteral("org.nspasteboard.ConcealedType")});
    copyElsewhere(QStringLiteral(" \n\t "));
    // The letter takes one byte in UTF-8, so this text is one byte over the limit and the 64,000
    // letters below are exactly on it.
    copyElsewhere(QString(64'001, u'a'));
    EXPECT_TRUE(store.library().clipboardItems->empty());
    copyElsewhere(QString(64'000, u'a'));
    EXPECT_EQ(store.library().clipboardItems->size(), 1u) << "64,000 bytes is within the limit";

    field->kind = AccessibleRole::passwordText;
    copyElsewhere(QStringLiteral("typed in a password field"));
    field->kind = AccessibleRole::textArea;
    store.library().clipboardMonitoring = false;
    copyElsewhere(QStringLiteral("while switched off"));
    store.library().clipboardMonitoring = true;
    // One more tick after switching on gives the poll its chance to take the earlier copy; without
    // it the next check would prove nothing.
    clock.advance(std::chrono::milliseconds(700));
    runPending();
    EXPECT_EQ(store.library().clipboardItems->size(), 1u) << "switching on again does not take the earlier copy";
    copyElsewhere(QStringLiteral("ordinary"));
    EXPECT_EQ(store.library().clipboardItems->front().text, u"ordinary");
}

TEST_F(ClipboardHistoryTests, ADeliveredDictationJoinsTheHistoryButTheAppsOwnPasteDoesNot)
{
    AppStore& store = startStore();
    field->editable = false; // the text goes in through a paste, under a lease of the clipboard
    // Plays the app that receives the paste: the field takes what the clipboard holds at that
    // moment, and the app then fetches the data.
    pasteKeys->onPaste = [&](const PasteTarget&) {
        field->content = fake.clipboard->text();
        fake.clipboard->fetchFromOtherApp();
    };
    copyElsewhere(QStringLiteral("the user's own copy"));
    dictate(store, QStringLiteral("dictated words"));
    ASSERT_TRUE(settle([&] { return fake.clipboard->text() == u"the user's own copy"; }));
    // Ten ticks are 7 seconds of polling, in which both the leased text and the restored copy
    // could be noticed. Either one entering as a new copy would spoil the count of two below.
    for (int tick = 0; tick < 10; ++tick) {
        clock.advance(std::chrono::milliseconds(700));
        runPending();
    }
    EXPECT_FALSE(field->content->isEmpty()) << store.sessionState().message->toStdString();
    ASSERT_FALSE(store.library().clipboardItems->empty());
    EXPECT_EQ(store.library().clipboardItems->front().source, u"Dictation");
    EXPECT_EQ(texts(store).size(), 2) << texts(store).join(u'|').toStdString();
    EXPECT_EQ(texts(store).last(), u"the user's own copy") << "only the user's copy and the dictation";

    // With history off the entry is listed but never written.
    store.historyEnabled = false;
    dictate(store, QStringLiteral("unsaved words"));
    key = fake.secrets->items.value(keyItem());
    ASSERT_EQ(store.library().clipboardItems->size(), 3u);
    EXPECT_EQ(store.library().clipboardItems->front().persistent, false);
    ASSERT_TRUE(storedNotes().clipboard);
    EXPECT_EQ(storedNotes().clipboard->size(), 2u);
}

TEST_F(ClipboardHistoryTests, CopiesWhileLockedWaitForTheUnlock)
{
    NoteLibrary stored;
    // An empty list, not a missing one, so that the count read while locked is 0 and the optional
    // can be dereferenced.
    stored.clipboard = std::vector<ClipboardEntry>{};
    storeNotes(stored);
    fake.secrets->locked = true;
    AppStore& store = startStore();
    ASSERT_TRUE(store.library().historyLocked);
    copyElsewhere(QStringLiteral("while locked"));
    EXPECT_EQ(texts(store), QStringList{u"while locked"_s});
    EXPECT_EQ(storedNotes().clipboard->size(), 0u);
    store.library().unlockHistory();
    ASSERT_TRUE(keyringDone(store));
    ASSERT_TRUE(storedNotes().clipboard);
    EXPECT_EQ(storedNotes().clipboard->size(), 1u);
}

TEST_F(ClipboardHistoryTests, AnEntryGoesIntoTheFocusedFieldOrOntoTheClipboard)
{
    AppStore& store = startStore();
    const ClipboardEntry entry{
        QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QStringLiteral("again"), QStringLiteral("Firefox"), true};
    store.library().insertClipboard(entry);
    EXPECT_TRUE(store.library().insertionBusy);
    store.library().insertClipboard(entry);
    ASSERT_TRUE(settle([&] { return !store.library().insertionBusy; }));
    EXPECT_EQ(field->content, u"again") << "a second click while the first runs does nothing";
    // The text went straight into the field, so the user's clipboard is left as it was.
    EXPECT_NE(fake.clipboard->text(), u"again");

    accessibility->available = false;
    store.library().insertClipboard(entry);
    ASSERT_TRUE(settle([&] { return !store.library().insertionBusy; }));
    EXPECT_EQ(store.sessionState().message.get(), u"Copied. Choose a text field and paste when ready.");
    EXPECT_EQ(fake.clipboard->text(), u"again");

    // Accessibility is still unavailable, so with the clipboard refusing as well, only the failure
    // message is left.
    fake.clipboard->refusesWrites = true;
    const ClipboardEntry other{
        QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QStringLiteral("other"), QStringLiteral("Firefox"), true};
    store.library().insertClipboard(other);
    ASSERT_TRUE(settle([&] { return !store.library().insertionBusy; }));
    EXPECT_EQ(store.sessionState().message.get(), u"Could not copy. Please try again.");

    store.localModels().modelsInstalled = true;
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    store.library().insertClipboard(entry);
    EXPECT_FALSE(store.library().insertionBusy) << "nothing is inserted while a dictation records";
    store.session().cancel();
}

} // namespace
} // namespace zindle::testing
