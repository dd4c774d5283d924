/*
 * Checks how the scratchpad page moves text between its editor, the library and the notes file.
 * Typing reaches the library at once, while the write to disk waits for a pause, Save now, hiding
 * the page or a request to quit. The tests step the fixture's clock by hand and count the
 * sentences posted to the session message, so a missing or doubled save shows up as a wrong list.
 * The last tests cover the dictation button, copying, and the transform buttons, whose result goes
 * to the Transforms section and leaves the scratchpad as it was.
 */
#include "ViewFixture.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/Transforms.h"
#include "Kit/BrandButton.h"
#include "Views/Pages.h"
#include "Views/ScratchpadPage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QUuid>

namespace zindle::testing {
namespace {

const QString saved = QStringLiteral("Scratchpad saved on this computer.");
const QString held = QStringLiteral("Scratchpad is held in memory. Unlock saved notes before quitting.");

class Scratchpad : public ViewFixture
{
protected:
    Scratchpad()
    {
        // Collects the sentences in the order they are posted, repeats included, which is what
        // lets a test tell one save from two.
        store->sessionState().message.observe(&watcher, [this](const QString& sentence) { messages << sentence; });
    }
    // The sentences the page posts from here on.
    void startStoreQuietly()
    {
        startStore();
        // Starting the store may post sentences of its own; dropping them lets a test compare the
        // whole list with what the page posted.
        messages.clear();
    }
    // The message observer is registered on this object. As a member of the derived fixture it is
    // destroyed before the store in the base.
    QObject watcher;
    QStringList messages;
};

TEST_F(Scratchpad, TypingSavesOnceAfterThePauseAndSaveNowTakesThePendingSavesPlace)
{
    startStoreQuietly();
    ScratchpadPage page(*store, store->session(), store->library(), store->transforms());
    page.show();
    QTest::keyClicks(page.editor(), QStringLiteral("hello"));
    // The library holds the text before anything is written to disk.
    EXPECT_EQ(store->library().scratchpad.get(), QStringLiteral("hello"));
    // The save is still pending 500 ms after the last key and has happened by 700 ms.
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(messages.isEmpty());
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(messages, QStringList{saved});

    QTest::keyClicks(page.editor(), QStringLiteral(" there"));
    click(page.saveButton());
    EXPECT_EQ(messages, (QStringList{saved, saved}));
    // A second is longer than the pause, so a save left pending by the button would add a third
    // sentence here.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(messages, (QStringList{saved, saved}));
}

TEST_F(Scratchpad, ShowsTextAddedElsewhereAndKeepsTheStoredStringUntilTheUserTypes)
{
    // Mixes a no-break space, markup characters, right-to-left text and an emoji. QPlainTextEdit
    // hands a no-break space back as a plain one, so writing the editor's text to the library
    // without an edit would change the stored string.
    const QString stored = QStringLiteral("12\u00A0pm <b>&</b> \u05E9\u05DC\u05D5\u05DD 🎉");
    store->library().scratchpad = stored;
    ScratchpadPage page(*store, store->session(), store->library(), store->transforms());
    page.show();
    EXPECT_TRUE(page.editor()->toPlainText().endsWith(QStringLiteral("שלום 🎉")));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(store->library().scratchpad.get(), stored);

    // An append made outside the page has to reach the open editor, set off from the earlier text
    // by a blank line.
    store->library().appendToScratchpad(QStringLiteral("dictated"));
    EXPECT_TRUE(page.editor()->toPlainText().endsWith(QStringLiteral("\n\ndictated")));
}

TEST_F(Scratchpad, LeavingThePageSavesAtOnce)
{
    startStoreQuietly();
    auto* page = new ScratchpadPage(*store, store->session(), store->library(), store->transforms());
    page->show();
    QTest::keyClicks(page->editor(), QStringLiteral("x"));
    page->hide();
    EXPECT_EQ(messages, QStringList{saved});
    // The page is destroyed before the clock moves on, so neither the destructor nor a leftover
    // timer may save a second time.
    delete page;
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(messages, QStringList{saved});
}

// The store here has not opened the notes, as in the workspace preview: nothing can be written.
TEST_F(Scratchpad, WithoutOpenNotesAChangeIsHeldInMemoryAndWithoutAChangeNothingIsSaid)
{
    // The text is put in place with initialize and not by assignment, and the checks below require
    // that it does not count as a change.
    store->library().scratchpad.initialize(QStringLiteral("stored"));
    auto* page = new ScratchpadPage(*store, store->session(), store->library(), store->transforms());
    page->show();
    // Leaving, coming back, pressing Save now and waiting out the pause must all stay silent while
    // the text is unchanged.
    page->hide();
    page->show();
    click(page->saveButton());
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    QTest::keyClicks(page->editor(), QStringLiteral("!"));
    page->hide();
    EXPECT_EQ(messages, QStringList{held});
    EXPECT_TRUE(store->library().holdsUnsavedNotes());
    delete page;
}

TEST_F(Scratchpad, AFailedWriteSaysWhyAndIsTriedAgain)
{
    startStoreQuietly();
    // The file is blocked after the store has started, so it is the write that fails and not the
    // opening of the notes.
    blockNotesFile();
    auto* page = new ScratchpadPage(*store, store->session(), store->library(), store->transforms());
    page->show();
    QTest::keyClicks(page->editor(), QStringLiteral("!"));
    page->hide();
    // Stops the test here if nothing was posted, because front() below needs an element.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().startsWith(QStringLiteral("Couldn't save the project: ")))
        << messages.front().toStdString();
    // Nothing is typed between the two hides: the second attempt comes from the edit that the
    // failed write left pending.
    page->show();
    page->hide();
    EXPECT_EQ(messages, (QStringList{messages.front(), messages.front()})) << "a failed write is tried again";
    delete page;
}

TEST_F(Scratchpad, AskingToQuitSavesThePendingEditFirst)
{
    startStoreQuietly();
    // Declared before the page so that it outlives it.
    WindowState window;
    // The window's table joins the page to the app's request to quit.
    std::unique_ptr<QWidget> shown((*pageFactory(QStringLiteral("Scratchpad")))(*store, window));
    // The cast is unchecked and relies on the factory building a ScratchpadPage under this name.
    auto& page = static_cast<ScratchpadPage&>(*shown);
    page.show();
    QTest::keyClicks(page.editor(), QStringLiteral("last words"));
    Q_EMIT store->quitRequested();
    EXPECT_EQ(messages, QStringList{saved});
    // The first request already saved the edit, so neither a second request nor the elapsed pause
    // may post again.
    Q_EMIT store->quitRequested();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(messages, QStringList{saved});
}

TEST_F(Scratchpad, TheDictationButtonStartsAScratchpadSessionAndFinishesItWhileRecording)
{
    ScratchpadPage page(*store, store->session(), store->library(), store->transforms());
    page.show();
    EXPECT_EQ(page.dictateButton()->text(), QStringLiteral("Dictate note"));
    // While transcribing there is no recording left to finish, and a new session cannot be started
    // yet.
    store->sessionState().phase = SessionPhase::transcribing;
    EXPECT_FALSE(page.dictateButton()->isEnabled());
    store->sessionState().phase = SessionPhase::recording;
    EXPECT_EQ(page.dictateButton()->text(), QStringLiteral("Finish"));
    EXPECT_TRUE(page.dictateButton()->isEnabled());
    store->sessionState().phase = SessionPhase::complete;
    EXPECT_TRUE(page.dictateButton()->isEnabled());
    EXPECT_EQ(page.dictateButton()->text(), QStringLiteral("Dictate note"));
    EXPECT_EQ(page.storageLine()->text(), QStringLiteral("Saved automatically · Encrypted on this computer"));
    // The line changes on the open page as soon as the lock is set.
    store->library().historyLocked = true;
    EXPECT_EQ(page.storageLine()->text(), QStringLiteral("Unlock saved notes to keep this scratchpad after quitting."));
}

TEST_F(Scratchpad, CopyingAnEmptyScratchpadSaysItCouldNot)
{
    ScratchpadPage page(*store, store->session(), store->library(), store->transforms());
    page.show();
    click(page.copyButton());
    EXPECT_EQ(store->sessionState().message.get(), QStringLiteral("Could not copy. Please try again."));
}

TEST_F(Scratchpad, TheFirstThreeTransformsReshapeTheTextWithoutReplacingIt)
{
    store->start();
    // Runs the event loop until the credential work begun by start() is over, before the
    // preferences are touched.
    ASSERT_TRUE(runUntil([&] { return !store->keys().credentialsBusy; }));
    const auto names = [](const ScratchpadPage& page) {
        QStringList shown;
        for (BrandButton* button : page.transformButtons())
            shown << button->accessibleName();
        return shown;
    };
    // Preferences are copied, changed and assigned back as a whole; the assignment is what the
    // open page reacts to later on.
    Personalization preferences = store->preferences;
    preferences.transforms.resize(2);
    store->preferences = preferences;
    ScratchpadPage page(*store, store->session(), store->library(), store->transforms());
    page.show();
    EXPECT_EQ(names(page), (QStringList{QStringLiteral("Polish"), QStringLiteral("Bullet points")}));
    for (BrandButton* button : page.transformButtons())
        EXPECT_FALSE(button->isEnabled()); // nothing to reshape yet

    preferences = store->preferences;
    for (const QString& name :
        {QStringLiteral("Prompt engineer"), QStringLiteral("Tea & cake"), QStringLiteral("Fifth")})
        preferences.transforms.push_back(TextTransform{QUuid::createUuid(), name, QStringLiteral("Rewrite it.")});
    // The list now has 2 + 3 = 5 transforms, and the open page must go from two buttons to three,
    // leaving out the fourth and fifth.
    store->preferences = preferences;
    EXPECT_EQ(names(page),
        (QStringList{QStringLiteral("Polish"), QStringLiteral("Bullet points"), QStringLiteral("Prompt engineer")}));

    // With cleanup marked as installed and a fixed reply, the run below ends in a known text.
    store->localModels().cleanupInstalled = true;
    local.cleanedText = QStringLiteral("Polished.");
    QTest::keyClicks(page.editor(), QStringLiteral("rough words"));
    BrandButton* polish = page.transformButtons().front();
    ASSERT_TRUE(polish->isEnabled());
    click(polish);
    // Checked before the event loop runs again, while the transform is still busy.
    EXPECT_TRUE(page.progressRow()->isVisible());
    EXPECT_FALSE(polish->isEnabled());
    ASSERT_TRUE(runUntil([&] { return !store->transforms().transformBusy; }));
    EXPECT_FALSE(page.progressRow()->isVisible());
    EXPECT_EQ(store->transforms().transformSource.get(), QStringLiteral("rough words"));
    EXPECT_EQ(store->transforms().transformResult.get(), QStringLiteral("Polished."));
    // The run came from the page and not from a field in another app, so there is no destination
    // to apply the result to.
    EXPECT_FALSE(store->transforms().transformDestination().has_value());
    EXPECT_EQ(store->section.get(), QStringLiteral("Transforms"));
    EXPECT_EQ(store->library().scratchpad.get(), QStringLiteral("rough words"));
}

} // namespace
} // namespace zindle::testing
