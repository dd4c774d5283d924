/*
 * Checks the Transforms page: its cards and their shortcut badges, the editor that creates,
 * changes and deletes transforms, and the draft on which a transform is tried. The editor belongs
 * to the page and closes through the event loop, so a test waits for page.editor() to become null
 * before it opens the next one or reads the result. A run is asynchronous too: it starts with a
 * click, is watched through transformBusy, and ends in either an error line or a review. Most
 * tests lean on the three transforms that the fixture's preferences start with.
 */
#include "ViewFixture.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/Transforms.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Views/ControlRows.h"
#include "Views/TransformsPage.h"
#include "Views/ViewText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace zindle::testing {
namespace {

using namespace Qt::StringLiterals;

class Transforms : public ViewFixture
{
protected:
    std::vector<QString> names() const
    {
        std::vector<QString> list;
        for (const TextTransform& transform : store->preferences->transforms)
            list.push_back(transform.name);
        return list;
    }
    // Gives one entry per card in page order, with an empty string for a card whose badge is
    // hidden. It asks isHidden and not isVisible, because a badge inside a page that is not on
    // screen is not visible even when it has not been hidden itself.
    static std::vector<QString> badges(const TransformsPage& page)
    {
        std::vector<QString> list;
        for (const auto& [id, card] : page.cards())
            list.push_back(card.badge->isHidden() ? QString() : card.badge->text());
        return list;
    }
    // Opens the editor through the page, the way a click does.
    static TransformEditor* open(TransformsPage& page, BrandButton* button)
    {
        click(button);
        return page.editor();
    }
};

TEST_F(Transforms, CreatingStopsAtNineAndDeletingMovesTheShortcutsUp)
{
    TransformsPage page(*store, store->library(), store->transforms());
    page.show();
    EXPECT_EQ(badges(page), (std::vector<QString>{u"Alt 1"_s, u"Alt 2"_s, u"Alt 3"_s}));
    // Three transforms are there at the start, and six more make nine, at which point the create
    // button must turn itself off.
    for (int added = 0; added < 6; ++added) {
        ASSERT_TRUE(page.createButton()->isEnabled());
        TransformEditor* editor = open(page, page.createButton());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->deleteButton(), nullptr); // nothing stored to delete yet
        QTest::keyClicks(editor->nameField(), QStringLiteral("Mine %1").arg(added));
        QTest::keyClicks(editor->instructionsField(), QStringLiteral("Shout it."));
        click(editor->saveButton());
        // Without this wait the next round could get the editor that is still closing.
        ASSERT_TRUE(runUntil([&] { return page.editor() == nullptr; }));
    }
    EXPECT_EQ(store->preferences->transforms.size(), 9u);
    EXPECT_FALSE(page.createButton()->isEnabled());
    // Index 3 is the fourth card; the shortcuts stop at the third.
    EXPECT_TRUE(badges(page)[3].isEmpty());

    TransformEditor* editor = open(page, page.cards().front().second.edit);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->deleteButton(), nullptr);
    click(editor->deleteButton());
    // Deleting also finishes through the event loop, so the card count is what tells that it is
    // done: 9 - 1 = 8.
    ASSERT_TRUE(runUntil([&] { return page.cards().size() == 8; }));
    EXPECT_EQ(names().front(), QStringLiteral("Bullet points"));
    EXPECT_EQ(page.cards().front().second.name->text(), QStringLiteral("Bullet points"));
    EXPECT_EQ(badges(page)[0], QStringLiteral("Alt 1"));
    // The card at index 2 was the fourth before the deletion and had no badge; it has moved up
    // into the third shortcut.
    EXPECT_EQ(badges(page)[2], QStringLiteral("Alt 3"));
    EXPECT_TRUE(page.createButton()->isEnabled());
}

TEST_F(Transforms, SaveWaitsForANameAndInstructionsWithinTheirLimits)
{
    TransformsPage page(*store, store->library(), store->transforms());
    struct Case
    {
        QString name;
        QString instructions;
        bool allowed;
    };
    const QString emoji = QStringLiteral("👩‍👩‍👧"); // one character of several code points
    // The pairs sit on either side of each limit: 60 and 61 characters for the name, 4000 and 4001
    // for the instructions. Blank text counts as missing in both fields. The last name is 60 emoji
    // of 8 UTF-16 units, so its size() is 480 and it is still allowed: the limit counts characters
    // as a reader sees them.
    const std::vector<Case> cases{
        {QString(60, u'n'), QStringLiteral("Do it."), true},
        {QString(61, u'n'), QStringLiteral("Do it."), false},
        {QStringLiteral("   "), QStringLiteral("Do it."), false},
        {QStringLiteral("Fine"), QStringLiteral(" \n "), false},
        {QStringLiteral("Fine"), QString(4000, u'i'), true},
        {QStringLiteral("Fine"), QString(4001, u'i'), false},
        {emoji.repeated(60), QStringLiteral("Do it."), true},
    };
    for (const Case& each : cases) {
        TransformEditor* editor = open(page, page.createButton());
        ASSERT_NE(editor, nullptr);
        editor->nameField()->setText(each.name);
        // setText does not emit textEdited, which QLineEdit keeps for edits by the user, so the
        // signal is sent by hand.
        Q_EMIT editor->nameField()->textEdited(each.name);
        editor->instructionsField()->setPlainText(each.instructions);
        EXPECT_EQ(editor->saveButton()->isEnabled(), each.allowed)
            << each.name.size() << " " << each.instructions.size();
        // Closes the editor without saving, including in the rows where saving was allowed.
        editor->reject();
        ASSERT_TRUE(runUntil([&] { return page.editor() == nullptr; }));
    }
    EXPECT_EQ(store->preferences->transforms.size(), 3u); // nothing was stored

    TransformEditor* editor = open(page, page.createButton());
    QTest::keyClicks(editor->nameField(), QStringLiteral("  Spaced  "));
    QTest::keyClicks(editor->instructionsField(), QStringLiteral("  keep my spaces  "));
    click(editor->saveButton());
    ASSERT_TRUE(runUntil([&] { return page.editor() == nullptr; }));
    // The name is trimmed on saving, while the instructions keep their outer spaces.
    EXPECT_EQ(store->preferences->transforms.back().name, QStringLiteral("Spaced"));
    EXPECT_EQ(store->preferences->transforms.back().prompt, QStringLiteral("  keep my spaces  "));
}

TEST_F(Transforms, RenamingKeepsTheStoredInstructionsExactly)
{
    Personalization preferences = store->preferences;
    // A QPlainTextEdit returns a no-break space as an ordinary one. If saving read the
    // instructions back from the untouched field, this character would be lost.
    preferences.transforms[0].prompt = QStringLiteral("Keep\u00A0this no-break space.");
    store->preferences = preferences;
    TransformsPage page(*store, store->library(), store->transforms());
    TransformEditor* editor = open(page, page.cards().front().second.edit);
    ASSERT_NE(editor, nullptr);
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), QStringLiteral("Renamed"));
    click(editor->saveButton());
    ASSERT_TRUE(runUntil([&] { return page.editor() == nullptr; }));
    EXPECT_EQ(store->preferences->transforms.front().name, QStringLiteral("Renamed"));
    EXPECT_EQ(store->preferences->transforms.front().prompt, QStringLiteral("Keep\u00A0this no-break space."));
    EXPECT_EQ(store->preferences->transforms.size(), 3u); // replaced in place
}

TEST_F(Transforms, TryingOnTextShowsTheErrorOrTheReviewAndItsActions)
{
    store->start();
    // Lets the credential work begun by start() finish before a transform is run.
    ASSERT_TRUE(runUntil([&] { return !store->keys().credentialsBusy; }));
    TransformsPage page(*store, store->library(), store->transforms());
    page.show();
    BrandButton* tryPolish = page.cards().front().second.tryOn;
    EXPECT_FALSE(tryPolish->isEnabled()); // no draft
    // The button asks only for a draft that is not empty, so three spaces enable it. The run
    // itself trims the draft, finds nothing left and refuses it.
    QTest::keyClicks(page.draftField(), QStringLiteral("   "));
    ASSERT_TRUE(tryPolish->isEnabled());
    click(tryPolish);
    EXPECT_EQ(page.errorLine()->text(), QStringLiteral("Enter between 1 and 12,000 characters."));
    EXPECT_TRUE(page.errorLine()->isVisible());
    EXPECT_FALSE(page.review()->isVisible());

    store->localModels().cleanupInstalled = true;
    // The reply contains markup, which has to come through the review, the clipboard and the
    // scratchpad as literal characters.
    local.cleanedText = QStringLiteral("Polished <i>text</i>.");
    page.draftField()->setPlainText(QStringLiteral("  some rough text  "));
    click(tryPolish);
    // Read before the event loop runs again, so the transform is still in progress.
    EXPECT_TRUE(page.progressRow()->isVisible());
    EXPECT_FALSE(tryPolish->isEnabled());
    ASSERT_TRUE(runUntil([&] { return !store->transforms().transformBusy; }));
    EXPECT_FALSE(page.progressRow()->isVisible());
    // A run that succeeds also clears the error left by the refused one.
    EXPECT_FALSE(page.errorLine()->isVisible());
    ASSERT_TRUE(page.review()->isVisible());
    EXPECT_EQ(page.review()->objectName(), QStringLiteral("transform-review"));
    // The review shows the trimmed draft, the text that was transformed.
    EXPECT_EQ(page.reviewSource()->text(), QStringLiteral("some rough text"));
    EXPECT_EQ(page.reviewResult()->text(), QStringLiteral("Polished <i>text</i>."));
    EXPECT_FALSE(page.applyButton()->isVisible()); // a page run has no field to go back to

    click(page.copyOriginalButton());
    EXPECT_EQ(fake.clipboard->text(), QStringLiteral("some rough text"));
    click(page.copyResultButton());
    EXPECT_EQ(fake.clipboard->text(), QStringLiteral("Polished <i>text</i>."));
    // Existing text shows that the button appends after a blank line and does not overwrite.
    store->library().scratchpad = QStringLiteral("Earlier");
    click(page.scratchpadButton());
    EXPECT_EQ(store->library().scratchpad.get(), QStringLiteral("Earlier\n\nPolished <i>text</i>."));

    // A refused run leaves the earlier review under its error line.
    page.draftField()->setPlainText(QStringLiteral(" "));
    click(tryPolish);
    EXPECT_TRUE(page.errorLine()->isVisible());
    EXPECT_TRUE(page.review()->isVisible());
}

TEST_F(Transforms, UseLastDictationTakesTheLatestTextOrEmptiesTheDraft)
{
    TransformsPage page(*store, store->library(), store->transforms());
    page.draftField()->setPlainText(QStringLiteral("typed"));
    click(page.lastDictationButton());
    // With neither a last transcript nor any history, the typed draft is replaced by nothing.
    EXPECT_EQ(page.draftField()->toPlainText(), QString());
    // The newest note comes first in the history, and the page takes the front one.
    store->library().history = {note(QStringLiteral("From history")), note(QStringLiteral("Older"))};
    click(page.lastDictationButton());
    EXPECT_EQ(page.draftField()->toPlainText(), QStringLiteral("From history"));
    // The last transcript wins over the history, which is still filled at this point.
    store->sessionState().lastTranscript = note(QStringLiteral("Just said"));
    click(page.lastDictationButton());
    EXPECT_EQ(page.draftField()->toPlainText(), QStringLiteral("Just said"));
}

TEST_F(Transforms, TheShortcutSwitchStoresThePreference)
{
    TransformsPage page(*store, store->library(), store->transforms());
    page.show();
    EXPECT_FALSE(page.shortcutsSwitch()->toggle()->isChecked());
    click(page.shortcutsSwitch()->toggle());
    EXPECT_TRUE(store->preferences->transformsEnabled);
    // The way back goes through the store: the open page's switch must follow a preference it did
    // not change itself.
    Personalization off = store->preferences;
    off.transformsEnabled = false;
    store->preferences = off;
    EXPECT_FALSE(page.shortcutsSwitch()->toggle()->isChecked());
}

} // namespace
} // namespace zindle::testing
