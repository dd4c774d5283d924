/*
 * Checks the overview and history pages by changing the store and the doubles underneath a live
 * page and reading the widgets again. The overview tests cover the setup card, the dictation
 * button, the totals and the latest note; the history tests cover search, clearing and the reuse
 * of cards. Where a result comes later, `runUntil` waits for it; elsewhere the page must have
 * followed by the time the assignment returns. Search text passes from the field into the
 * `WindowState` given to the page.
 */
#include "ViewFixture.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"
#include "Kit/BrandButton.h"
#include "Views/HistoryPage.h"
#include "Views/NoteCard.h"
#include "Views/OverviewPage.h"
#include "Views/PageBlocks.h"
#include "Views/Pages.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zindle::testing {
namespace {

using Overview = ViewFixture;

TEST_F(Overview, TheSetupCardListsWhatIsMissingForTheRoute)
{
    struct Case
    {
        ProcessingMode mode;
        bool microphone, accessibility, speech, cleanup;
        bool shown;
        QString third;
        bool thirdDone;
    };
    // The local route needs both models, so speech without cleanup keeps the card up with its
    // third row open. The api route counts the third row as done with neither model, because the
    // account is signed in; in the last case it is the microphone alone that brings the card back.
    const Case cases[] = {
        {ProcessingMode::local, true, true, true, false, true, QStringLiteral("Local models"), false},
        {ProcessingMode::local, true, true, true, true, false, QStringLiteral("Local models"), true},
        {ProcessingMode::api, true, true, false, false, false, QStringLiteral("Cloud setup"), true},
        {ProcessingMode::api, false, true, false, false, true, QStringLiteral("Cloud setup"), true},
    };
    account.signedInNow = true;
    OverviewPage page(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels());
    // One page lives through all the cases, so each also checks the change from the one before. A
    // row that read its state only when built would fail at the second case.
    for (const Case& c : cases) {
        // The double and the store get the same answer, so that reading the permission again could
        // not contradict the case.
        fake.microphone->present = c.microphone;
        local.installed = c.speech;
        local.cleanupModel = c.cleanup;
        store->localModels().refresh();
        store->mode = c.mode;
        store->microphoneAllowed = c.microphone;
        store->accessibilityAllowed = c.accessibility;
        // The page is not shown in this test, which makes `isVisible()` false for its children
        // whatever their state. `isHidden()` tells the card's own flag.
        EXPECT_EQ(!page.setupCard()->isHidden(), c.shown);
        EXPECT_EQ(page.setupRow(0)->done(), c.microphone);
        EXPECT_EQ(page.setupRow(2)->title(), c.third);
        EXPECT_EQ(page.setupRow(2)->done(), c.thirdDone);
    }
}

TEST_F(Overview, TheCloudSetupFollowsSigningInAndOut)
{
    startStore();
    store->mode = ProcessingMode::api;
    store->microphoneAllowed = true;
    store->accessibilityAllowed = true;
    OverviewPage page(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels());
    const auto saysReady = [&] {
        const QList<QLabel*> labels = page.findChildren<QLabel*>();
        return std::any_of(
            labels.begin(), labels.end(), [](const QLabel* label) { return label->text() == u"Ready when you are"; });
    };
    // Signing in comes first and signing out second, on the same page, so the card must go away
    // and also come back.
    for (const bool signedIn : {true, false}) {
        account.signedInNow = signedIn;
        Q_EMIT account.changed();
        EXPECT_EQ(page.setupCard()->isHidden(), signedIn);
        EXPECT_EQ(page.setupRow(2)->done(), signedIn);
        EXPECT_EQ(saysReady(), signedIn);
    }
}

// The accessibility bus is a switch of the desktop's that the app turns on itself; the shortcut needs only the keys.
TEST_F(Overview, EnableSwitchesTheAccessibilityBusOnAndSaysThatOpenAppsNeedARestart)
{
    fake.accessibilityBus->enabled = false;
    store->refreshPermissions();
    OverviewPage page(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels());
    EXPECT_FALSE(store->accessibilityAllowed);
    EXPECT_TRUE(store->hotkeyActive);
    EXPECT_FALSE(page.setupRow(1)->done());

    fake.accessibilityBus->refuses = true;
    // The first attempt is refused: the message tells the user that text will be pasted, and the
    // row stays open so that the button can be tried again.
    click(page.setupRow(1)->button());
    ASSERT_TRUE(runUntil([&] { return !store->sessionState().message->isEmpty(); }));
    EXPECT_EQ(*store->sessionState().message,
        u"The desktop's accessibility bus could not be switched on, so Zindle will paste your text.");
    EXPECT_FALSE(page.setupRow(1)->done());

    fake.accessibilityBus->refuses = false;
    click(page.setupRow(1)->button());
    // Waits for the row and not for a message, since the text of the refused attempt may still be
    // there and would end the wait at once. The new message is compared straight after, so it must
    // be set by the time the row turns done.
    ASSERT_TRUE(runUntil([&] { return page.setupRow(1)->done(); }));
    EXPECT_EQ(*store->sessionState().message,
        u"Apps that were already open need a restart before Zindle can type into them.");
    // Two clicks give two attempts and two openings of the settings, so a refused attempt counts
    // in both.
    EXPECT_EQ(fake.accessibilityBus->enables, 2);
    EXPECT_EQ(fake.opener->opened.count(u"settings:Privacy_Accessibility"_s), 2);
}

TEST_F(Overview, TheDictationButtonStartsAndFinishesAndWaitsWhileBusy)
{
    OverviewPage page(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels());
    BrandButton* button = page.dictationButton();
    // The button works at rest, after a failure and while recording, where it finishes the
    // dictation. In the phases between, there is nothing it could start or finish.
    const std::pair<SessionPhase, bool> phases[] = {{SessionPhase::idle, true}, {SessionPhase::preparing, false},
        {SessionPhase::recording, true}, {SessionPhase::transcribing, false}, {SessionPhase::cleaning, false},
        {SessionPhase::failed, true}};
    for (const auto& [phase, enabled] : phases) {
        store->sessionState().phase = phase;
        // The phase number is printed on failure, since one line checks six phases.
        EXPECT_EQ(button->isEnabled(), enabled) << int(phase);
        EXPECT_EQ(button->text(),
            phase == SessionPhase::recording ? QStringLiteral("Finish dictation") : QStringLiteral("Try dictation"));
    }
    store->sessionState().phase = SessionPhase::recording;
    store->sessionState().elapsed = 7.4;
    EXPECT_FALSE(page.elapsedLabel()->isHidden());
    // 7.4 shows as "7", without the fraction.
    EXPECT_EQ(page.elapsedLabel()->text(), QStringLiteral("7"));
    // The phase is still recording, which alone leaves the button enabled, so this shows that a
    // running summary overrules it.
    store->noteProjects().summarizing = true;
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(Overview, TotalsCountDeliveredWordsAndTheLatestNoteFallsBackToHistory)
{
    OverviewPage page(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels());
    ASSERT_NE(page.emptyLatest(), nullptr);
    // The delivered text has two words despite its three spaces, and the five raw words must not
    // be counted. The blank note adds no words, so `total(1)` is 2 + 0 = 2.
    Transcript spaced = note(QStringLiteral("two   words"), QStringLiteral("many many raw words here"), true);
    Transcript blank = note(QStringLiteral("   "));
    store->library().history = {spaced, blank};
    EXPECT_EQ(page.total(0)->value(), QStringLiteral("2"));
    EXPECT_EQ(page.total(1)->value(), QStringLiteral("2"));
    ASSERT_NE(page.latestCard(), nullptr);
    // No last transcript is set yet, so the card takes the front of the history. Once one is set
    // it wins, even though the blank note stands second in the history.
    EXPECT_EQ(page.latestCard()->note().id, spaced.id);
    store->sessionState().lastTranscript = blank;
    EXPECT_EQ(page.latestCard()->note().id, blank.id);

    // Each of the 12345 letters becomes "w ", which makes one note of 12345 words. The total is
    // expected as bare digits, with no separator between the thousands.
    std::vector<Transcript> many(1, note(QString(12345, u'w').replace(u'w', QStringLiteral("w "))));
    store->library().history = many;
    EXPECT_EQ(page.total(1)->value(), QStringLiteral("12345"));
}

using History = ViewFixture;

// The ids of the notes whose cards the page shows, in order.
std::vector<QUuid> shownNotes(const HistoryPage& page)
{
    std::vector<QUuid> ids;
    for (NoteCard* card : page.visibleCards())
        ids.push_back(card->note().id);
    return ids;
}

TEST_F(History, SearchIgnoresCaseFindsRemovedWordsAndTakesSpacesAsTyped)
{
    const Transcript plain = note(QStringLiteral("hello world"));
    const Transcript edited = note(QStringLiteral("Ship it."), QStringLiteral("um ship it"), true);
    const Transcript single = note(QStringLiteral("Word"));
    store->library().history = {plain, edited, single};
    WindowState window;
    HistoryPage page(store->library(), window);
    page.show();
    const auto shown = [&] { return shownNotes(page); };
    EXPECT_EQ(shown().size(), 3u);

    QTest::keyClicks(page.searchField(), QStringLiteral("HELLO"));
    EXPECT_EQ(shown(), std::vector<QUuid>{plain.id});
    page.searchField()->clear();
    // "um" occurs only in the raw text of the edited note, so the search must cover the raw text
    // besides the delivered one.
    QTest::keyClicks(page.searchField(), QStringLiteral("um"));
    EXPECT_EQ(shown(), std::vector<QUuid>{edited.id});
    // Selecting the old text lets the next key replace it; otherwise the query would become "um ".
    page.searchField()->selectAll();
    QTest::keyClicks(page.searchField(), QStringLiteral(" "));
    // A lone space finds the two notes that contain one and leaves out "Word". If the query were
    // trimmed it would be empty, and all three notes would show.
    EXPECT_EQ(shown(), (std::vector<QUuid>{plain.id, edited.id}));

    // Typed behind the space that is still in the field, hence the query " zzz" further down.
    QTest::keyClicks(page.searchField(), QStringLiteral("zzz"));
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(page.emptyView()->isHidden()); // no match shows no empty state
    // The button depends on the history having notes, not on the search having matches.
    EXPECT_TRUE(page.clearButton()->isVisible());
    EXPECT_EQ(window.search, QStringLiteral(" zzz"));
}

TEST_F(History, SearchFindsAnAccentHoweverItIsWrittenAndOnlyWithTheAccent)
{
    const Transcript decomposed = note(QStringLiteral("Meet at the cafe\u0301 at noon."));
    // The delivered text holds the accent as one character and the raw text as a letter plus a
    // mark, so this note carries both spellings.
    const Transcript precomposed = note(QStringLiteral("Caf\u00E9 closed"), QStringLiteral("cafe\u0301 closed"));
    const Transcript plain = note(QStringLiteral("Plain cafe"));
    store->library().history = {decomposed, precomposed, plain};
    WindowState window;
    HistoryPage page(store->library(), window);
    page.show();
    const auto shown = [&] { return shownNotes(page); };
    page.searchField()->selectAll();
    // The query is upper case and precomposed, so ignoring case and matching the two spellings
    // have to work together.
    QTest::keyClicks(page.searchField(), QStringLiteral("CAF\u00C9"));
    EXPECT_EQ(shown(), (std::vector<QUuid>{decomposed.id, precomposed.id}));
    // Typed as a keyboard with a dead accent sends it: the letter, then the combining mark.
    page.searchField()->selectAll();
    QTest::keyClicks(page.searchField(), QStringLiteral("cafe"));
    // The mark is sent as the text of a key event without a known key. The field then holds five
    // characters that must still match the four of the precomposed word.
    QTest::sendKeyEvent(QTest::Click, page.searchField(), Qt::Key_unknown, QStringLiteral("\u0301"), Qt::NoModifier);
    EXPECT_EQ(shown(), (std::vector<QUuid>{decomposed.id, precomposed.id}));
    page.searchField()->selectAll();
    QTest::keyClicks(page.searchField(), QStringLiteral("cafe"));
    // The decomposed note also contains the letters c, a, f, e in a row, but there a mark follows
    // the e and makes it another character. Comparing code units alone would wrongly find that
    // note.
    EXPECT_EQ(shown(), std::vector<QUuid>{plain.id});
}

TEST_F(History, ClearingOnlyAsksAndAnEmptyHistoryShowsItsPlaceholder)
{
    WindowState window;
    int asked = 0;
    window.confirmClearHistory = [&] { ++asked; };
    store->library().history = {note(QStringLiteral("One"))};
    HistoryPage page(store->library(), window);
    page.show();
    click(page.clearButton());
    EXPECT_EQ(asked, 1);
    // The click runs the callback and leaves the note in place; deleting is up to whoever answers
    // the question.
    EXPECT_EQ(store->library().history->size(), 1u);

    store->library().history = std::vector<Transcript>{};
    EXPECT_FALSE(page.clearButton()->isVisible());
    EXPECT_TRUE(page.emptyView()->isVisible());
    EXPECT_TRUE(page.visibleCards().empty());
}

TEST_F(History, CardsAreKeptByIdSoTheirSwitchSurvivesAChange)
{
    Transcript first = note(QStringLiteral("Clean"), QStringLiteral("raw"), true);
    store->library().history = {first};
    WindowState window;
    HistoryPage page(store->library(), window);
    page.show();
    // The pointer is kept to compare identity later: an equal card built anew would not do.
    NoteCard* card = page.visibleCards().front();
    click(card->originalButton());
    // The note moves from index 0 to 1. Its card must move along, because the choice to show the
    // original lives in the widget and would be lost if the card were rebuilt.
    store->library().history = {note(QStringLiteral("Newer")), first};
    ASSERT_EQ(page.visibleCards().size(), 2u);
    EXPECT_EQ(page.visibleCards()[1], card);
    EXPECT_TRUE(card->showsOriginal());
}

TEST_F(History, CardsAreMadeOnlyForTheMatchesScrolledTo)
{
    std::vector<Transcript> notes;
    for (int i = 0; i < 100; ++i)
        notes.push_back(note(i % 2 ? QStringLiteral("odd %1").arg(i) : QStringLiteral("even %1").arg(i)));
    store->library().history = notes;
    WindowState window;
    HistoryPage page(store->library(), window);
    page.show();
    // `matchCount()` covers all the matches, while `visibleCards()` holds those built so far.
    EXPECT_EQ(page.matchCount(), 100);
    EXPECT_EQ(page.visibleCards().size(), size_t(HistoryPage::cardsPerStep));
    page.showMore();
    EXPECT_EQ(page.visibleCards().size(), size_t(2 * HistoryPage::cardsPerStep));
    // Two steps of cards are built by now. A new query goes back to one step, so a search does not
    // inherit how far the former list was scrolled.
    QTest::keyClicks(page.searchField(), QStringLiteral("odd"));
    EXPECT_EQ(page.matchCount(), 50);
    ASSERT_EQ(page.visibleCards().size(), size_t(HistoryPage::cardsPerStep));
    // `notes[0]` is "even 0", so the first match for "odd" is `notes[1]`.
    EXPECT_EQ(page.visibleCards().front()->note().id, notes[1].id);
}

} // namespace
} // namespace zindle::testing
