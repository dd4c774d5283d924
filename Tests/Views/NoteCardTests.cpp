/*
 * These tests build note cards directly on notes and the library, mostly without a window around
 * them, and check what they show, copy and delete. A card's choice of wording is its own, whereas
 * the "Copied" mark and the history are shared through the library. Time comes from the fixture's
 * clock, which a test moves by hand, so no test sleeps for the mark to end.
 */
#include "ViewFixture.h"

#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "Doubles/FakeDesktop.h"
#include "Kit/BrandButton.h"
#include "Views/NoteCard.h"
#include "Views/ProjectCard.h"
#include "Views/ViewText.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace zindle::testing {
namespace {

using NoteCards = ViewFixture;

// Outside names and texts without a space in them: the narrowest page (about 500 wide) still holds the cards.
TEST_F(NoteCards, LongRunsWithoutSpacesWidenNoCard)
{
    constexpr int narrowestPage = 500;
    Transcript long_ = note(QString(10000, u'w'));
    long_.appName = QString(300, u'A');
    NoteProject project;
    project.id = QUuid::createUuid();
    project.name = QString(120, u'P');
    // The project has to be in the library before the card is built, so that the note's projectID
    // leads to the long name and the name takes part in the width.
    store->library().projects.initialize({project});
    long_.projectID = project.id;
    NoteCard card(long_, store->library());
    ProjectCard projectCard(project, *store, store->library(), store->noteProjects(), store->localModels());
    EXPECT_LE(card.minimumSizeHint().width(), narrowestPage);
    EXPECT_LE(projectCard.minimumSizeHint().width(), narrowestPage);
}

// The copy button follows the wording on show, while the word count does not.
TEST_F(NoteCards, SwitchBetweenCleanedAndOriginalAndCopyWhatIsShown)
{
    const Transcript spoken = note(QStringLiteral("Meet at 3 pm."), QStringLiteral("um meet at three pm"), true);
    NoteCard card(spoken, store->library());
    card.show();
    EXPECT_EQ(card.body()->text(), spoken.text);
    ASSERT_TRUE(card.originalButton()->isVisible());
    EXPECT_EQ(card.originalButton()->text(), QStringLiteral("Show original"));

    click(card.originalButton());
    EXPECT_EQ(card.body()->text(), spoken.raw);
    EXPECT_EQ(card.originalButton()->text(), QStringLiteral("Show cleaned"));
    click(card.copyButton());
    EXPECT_EQ(fake.clipboard->text(), spoken.raw);

    // The count is of the delivered text, whichever wording shows.
    EXPECT_NE(card.findChildren<QLabel*>().size(), 0);
    bool counted = false;
    for (QLabel* label : card.findChildren<QLabel*>())
        counted = counted || label->text() == QStringLiteral("4 words · On this computer");
    EXPECT_TRUE(counted);
}

TEST_F(NoteCards, OneCopyMarksEveryCardForTwoSecondsAndASecondDoesNotExtendIt)
{
    NoteCard first(note(QStringLiteral("One")), store->library());
    NoteCard second(note(QStringLiteral("Two")), store->library());
    click(first.copyButton());
    EXPECT_EQ(first.copyButton()->text(), QStringLiteral("Copied"));
    EXPECT_EQ(second.copyButton()->text(), QStringLiteral("Copied"));
    // 1500 ms and then 500 ms make exactly the two seconds since the first copy. If the second
    // copy restarted the time, the mark would last until 3500 ms.
    clock.advance(std::chrono::milliseconds(1500));
    click(second.copyButton());
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(first.copyButton()->text(), QStringLiteral("Copy"));
    EXPECT_EQ(fake.clipboard->text(), QStringLiteral("Two"));
}

TEST_F(NoteCards, OutsideTextStaysPlainAndAnUncleanedNoteHasNoSwitch)
{
    const Transcript marked = note(QStringLiteral("<b>bold</b> & <a href='x'>link</a> שלום 👋"));
    NoteCard card(marked, store->library());
    card.show();
    // Had the text been read as markup, toPlainText() would have lost the tags.
    EXPECT_EQ(card.body()->toPlainText(), marked.text); // shown as typed, never as markup
    EXPECT_EQ(card.body()->text(), marked.text);
    EXPECT_FALSE(card.originalButton()->isVisible());
}

TEST_F(NoteCards, DeleteRemovesTheNoteWithoutAsking)
{
    // Deleting writes the notes file, which the start-up load opens.
    store->start();
    // Waits for the start-up key work to end, so the history set below is not changed by a load
    // that is still running.
    ASSERT_TRUE(runUntil([&] { return !store->keys().credentialsBusy; }));
    const Transcript kept = note(QStringLiteral("Keep"));
    const Transcript gone = note(QStringLiteral("Gone"));
    store->library().history = {gone, kept};
    auto* card = new NoteCard(gone, store->library());
    // value(0) gives null for an empty menu, where at(0) would be out of range.
    QAction* remove = card->moreButton()->menu()->actions().value(0);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Delete note"));
    remove->trigger();
    // The deletion finishes after the trigger returns, so the history is polled until one note is
    // left.
    ASSERT_TRUE(runUntil([&] { return store->library().history->size() == 1; }));
    EXPECT_EQ(store->library().history->front().id, kept.id);
    delete card;
}

} // namespace
} // namespace zindle::testing
