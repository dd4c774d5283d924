/*
 * Works the clipboard page from both sides: clicks on its buttons have to reach the library, and
 * changes to the library's published values have to reach the page. Some lists are set before the
 * page is made and some while it is shown, so both the first drawing and later updates are
 * covered. The effects are read from the fake clipboard, the scratchpad and the library's own
 * values. Clearing also starts a write on another thread, and its message can be read only after
 * that has ended.
 */
#include "ViewFixture.h"

#include "AppStore/NotesLibrary.h"
#include "Core/ClipboardEntry.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Views/ClipboardPage.h"
#include "Views/Pages.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimeZone>

namespace zindle::testing {
namespace {

using ClipboardView = ViewFixture;

// Every entry gets a new id, by which the page finds its card, and the same fixed date. The order
// expected on the page therefore comes from the list and not from the times.
ClipboardEntry entry(const QString& text, const QString& source = QStringLiteral("Copied text"))
{
    return {QUuid::createUuid(), QDateTime(QDate(2026, 3, 4), QTime(9, 5), QTimeZone::utc()), text, source, true};
}

TEST_F(ClipboardView, AnEmptyListSaysHowToStartAndCannotBeCleared)
{
    ClipboardPage page(store->library());
    page.show();
    EXPECT_TRUE(page.emptyLine()->isVisible());
    EXPECT_FALSE(page.clearButton()->isEnabled());
    EXPECT_TRUE(page.shownEntries().empty());
    EXPECT_EQ(page.storageLine()->text(), QStringLiteral("Stored locally in your encrypted note library."));
    // Changed while the page is shown: the line has to follow without the page being made again.
    store->library().historyLocked = true;
    EXPECT_EQ(page.storageLine()->text(), QStringLiteral("Held in memory until saved notes are unlocked."));
}

TEST_F(ClipboardView, CardsFollowTheListNewestFirstAndActOnTheWholeText)
{
    QStringList lines;
    for (int line = 1; line <= 12; ++line)
        lines << QStringLiteral("line <b>%1</b> & more").arg(line);
    const ClipboardEntry longText = entry(lines.join(u'\n'));
    const ClipboardEntry dictated = entry(QStringLiteral("Hello there."), QStringLiteral("Dictation"));
    store->library().clipboardItems = std::vector{longText, dictated};
    ClipboardPage page(store->library());
    page.show();
    EXPECT_EQ(page.shownEntries(), (std::vector{longText.id, dictated.id}));
    EXPECT_FALSE(page.emptyLine()->isVisible());
    // Remembered to show below that a card which stays in the list keeps its widget when the
    // entries around it change.
    QWidget* kept = page.entryText(dictated.id);
    // The card shows 8 of the 12 lines at this width, while both buttons below have to pass on all
    // 12, with the markup characters as written.
    EXPECT_EQ(page.entryText(longText.id)->visibleLines(600).size(), 8);

    click(page.copyButton(longText.id));
    EXPECT_EQ(fake.clipboard->text(), longText.text);
    click(page.scratchpadButton(longText.id));
    EXPECT_EQ(store->library().scratchpad.get(), longText.text);

    const ClipboardEntry newer = entry(QStringLiteral("newest"));
    store->library().clipboardItems = std::vector{newer, dictated};
    EXPECT_EQ(page.shownEntries(), (std::vector{newer.id, dictated.id}));
    EXPECT_EQ(page.entryText(dictated.id), kept);
}

// The fixture's notes file has no key yet, so the write that follows the clearing fails and says so.
TEST_F(ClipboardView, ClearingEmptiesTheListAndTriesToStoreItButLeavesTheSystemClipboardAndHistory)
{
    startStore();
    blockNotesFile();
    fake.clipboard->copyFromOtherApp(QStringLiteral("on the clipboard"));
    store->library().history = {note(QStringLiteral("a saved note"))};
    store->library().clipboardItems = std::vector{entry(QStringLiteral("one")), entry(QStringLiteral("two"))};
    ClipboardPage page(store->library());
    page.show();
    click(page.clearButton());
    EXPECT_TRUE(store->library().clipboardItems->empty());
    EXPECT_TRUE(page.emptyLine()->isVisible());
    EXPECT_FALSE(page.clearButton()->isEnabled());
    EXPECT_EQ(fake.clipboard->text(), QStringLiteral("on the clipboard"));
    EXPECT_EQ(store->library().history->size(), 1u);
    // The write runs on the library's own thread, and its failure is told once it has ended.
    ASSERT_TRUE(runUntil([&] { return !store->library().writesPending(); }));
    // Handles what the ended write has left for this thread, so that the message is set before it
    // is read.
    runPending();
    EXPECT_EQ(store->sessionState().message.get(),
        QStringLiteral("Clipboard history is held in memory; it could not be saved to disk."));
}

TEST_F(ClipboardView, TheToggleSwitchesPickingUpCopiedText)
{
    ClipboardPage page(store->library());
    page.show();
    EXPECT_TRUE(page.rememberToggle()->isChecked());
    // Both directions are checked: the click sets the library's value, and the library's value
    // moves the toggle back.
    click(page.rememberToggle());
    EXPECT_FALSE(store->library().clipboardMonitoring.get());
    store->library().clipboardMonitoring = true;
    EXPECT_TRUE(page.rememberToggle()->isChecked());
}

TEST_F(ClipboardView, IsTheWindowsClipboardPage)
{
    WindowState window;
    // The page is made by the name under which the window asks for it.
    std::unique_ptr<QWidget> page((*pageFactory(QStringLiteral("Clipboard")))(*store, window));
    EXPECT_NE(dynamic_cast<ClipboardPage*>(page.get()), nullptr);
}

} // namespace
} // namespace zindle::testing
