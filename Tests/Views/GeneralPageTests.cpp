/*
 * Exercises the general settings page by clicking its controls and by changing the store under it.
 * The page is built from the store and its library, projects and keys, plus a window state, and
 * must follow changes to them while it is shown. The fixture's fake desktop decides what the
 * keyboard can hold, whether settings programs open, and which sounds were played. Some tests also
 * replace process-wide values, which they put back before they end.
 */
#include "ViewFixture.h"

#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Views/CheckForUpdatesButton.h"
#include "Views/ControlRows.h"
#include "Views/GeneralPage.h"
#include "Views/Pages.h"
#include "Views/UpdatesCard.h"
#include "Views/ViewText.h"

#include "Doubles/FakeDesktop.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zindle::testing {
namespace {

using General = ViewFixture;

TEST_F(General, ThePositionPickerWritesBothFieldsAndShowsNoneForADraggedTab)
{
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    page.show();
    Personalization older = store->preferences;
    // A placement without a tab placement must still select a segment, here the one at index 3.
    older.placement = OverlayPlacement::floating;
    older.tabPlacement.reset();
    store->preferences = older;
    EXPECT_EQ(page.positionPicker()->currentIndex(), 3);

    click(page.positionPicker()->segment(1));
    // One click writes both fields, so a reader of either one sees the edge.
    EXPECT_EQ(store->preferences->placement, OverlayPlacement::edge);
    ASSERT_TRUE(store->preferences->tabPlacement.has_value());
    EXPECT_EQ(store->preferences->tabPlacement->preset(), OverlayPlacement::edge);
    EXPECT_TRUE(stored().contains(QLatin1StringView("personalization.v1")));

    Personalization dragged = store->preferences;
    // A tab at 0.4 along the right edge matches no preset, so no segment is selected and the index
    // is -1, while reset becomes available.
    dragged.tabPlacement = HubPlacement(HubPlacement::Edge{HubEdge::right, 0.4});
    store->preferences = dragged;
    EXPECT_EQ(page.positionPicker()->currentIndex(), -1);
    ASSERT_TRUE(page.resetButton()->isEnabled());
    click(page.resetButton());
    // Reset goes back to the first segment, and with nothing left to reset the button turns itself
    // off.
    EXPECT_EQ(page.positionPicker()->currentIndex(), 0);
    EXPECT_FALSE(page.resetButton()->isEnabled());
}

// A wrapped help text takes the height of its lines at the width it gets, in the narrowest window too: the
// shortcut's help stood in the middle of a gap that its wrapping at a narrower width would have needed.
TEST_F(General, TheShortcutsHelpFollowsItsPickerAtTheCardsSpacing)
{
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    for (int width : {500, 900}) {
        // Gives the page exactly the height it asks for at this width, so spare height cannot open
        // a gap of its own.
        page.resize(width, page.heightForWidth(width));
        page.show();
        // The picker sits in a row of its own, and that row is an item in the card's column. The
        // help text is taken as the item right after it, so a widget placed between them would
        // fail the cast check.
        QWidget* picker = page.shortcutPicker()->parentWidget();
        auto* column = static_cast<QBoxLayout*>(picker->parentWidget()->layout());
        QWidget* help = column->itemAt(column->indexOf(picker) + 1)->widget();
        ASSERT_NE(qobject_cast<QLabel*>(help), nullptr);
        // QRect's bottom is the last row inside the rectangle, hence the extra 1. A picker at y 10
        // with height 30 has its bottom at 39; help at y 46 then leaves a gap of 46 - 39 - 1 = 6.
        EXPECT_EQ(help->y() - picker->geometry().bottom() - 1, column->spacing()) << width;
        EXPECT_EQ(help->height(), help->heightForWidth(help->width())) << width;
    }
}

// Where the desktop cannot run a hold of a lone modifier, the page offers only the chords, shows the one in effect and
// says which it is; the user's own choice stays stored for a desktop that can hold it.
TEST_F(General, OffersOnlyTheShortcutsThatTheDesktopCanHold)
{
    fake.keyboard->holdsChordsOnly = true;
    store->shortcut = DictationShortcut::option;
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    page.show();
    // shortcut is what the user chose and heldShortcut is what actually runs. Here option falls
    // back to optionSpace, which is the segment at index 1.
    EXPECT_EQ(store->heldShortcut.get(), DictationShortcut::optionSpace);
    EXPECT_EQ(page.shortcutPicker()->currentIndex(), 1);
    // Segments 0 and 3 are holds of a lone modifier and turn off; the chords at 1 and 2 remain.
    EXPECT_FALSE(page.shortcutPicker()->segment(0)->isEnabled());
    EXPECT_TRUE(page.shortcutPicker()->segment(2)->isEnabled());
    EXPECT_FALSE(page.shortcutPicker()->segment(3)->isEnabled());
    // Both phrases must stand in one visible label, so that the limit and the chord in effect are
    // told together.
    bool said = false;
    for (const QLabel* label : page.findChildren<QLabel*>())
        said |= label->isVisible() && label->text().contains(QStringLiteral("cannot run a hold of Alt, Right Ctrl")) &&
            label->text().contains(QStringLiteral("hold Alt + Space to dictate"));
    EXPECT_TRUE(said);
    EXPECT_EQ(stored().string(QLatin1StringView("shortcut")), QStringLiteral("option"));

    // A choice that the desktop can hold is used as it is, without a fallback.
    click(page.shortcutPicker()->segment(2));
    EXPECT_EQ(store->heldShortcut.get(), DictationShortcut::controlOptionSpace);
    EXPECT_EQ(page.shortcutPicker()->currentIndex(), 2);
}

TEST_F(General, TheShortcutIsStoredByItsNameAndSessionsLockTheCues)
{
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    page.show();
    EXPECT_EQ(page.shortcutPicker()->segment(2)->text(), QStringLiteral("Ctrl + Alt + Space"));
    click(page.shortcutPicker()->segment(1));
    EXPECT_EQ(store->shortcut.get(), DictationShortcut::optionSpace);
    // The name is what is kept in the settings, so changing its spelling would stop matching
    // choices that are already saved.
    EXPECT_EQ(stored().string(QLatin1StringView("shortcut")), QStringLiteral("optionSpace"));

    // A session locks the controls that would affect it, while the history switch stays usable.
    store->sessionState().phase = SessionPhase::recording;
    EXPECT_FALSE(page.shortcutPicker()->isEnabled());
    EXPECT_FALSE(page.volumeSlider()->isEnabled());
    EXPECT_FALSE(page.positionPicker()->isEnabled());
    EXPECT_TRUE(page.historySwitch()->toggle()->isEnabled());

    // The slider has to be enabled again first, since a disabled one ignores keys.
    store->sessionState().phase = SessionPhase::idle;
    page.volumeSlider()->setFocus();
    const double before = store->soundVolume;
    QTest::keyClick(page.volumeSlider(), Qt::Key_PageUp);
    // The store may receive the new volume only after a delay. The check needs a starting volume
    // below the maximum, or the key would move nothing.
    ASSERT_TRUE(runUntil([&] { return store->soundVolume.get() != before; }));
}

// Without a settings program on the desktop, the two settings buttons say what to open instead of doing nothing.
TEST_F(General, TheSettingsButtonsSayWhatToOpenWhenTheDesktopHasNoSettingsProgram)
{
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    page.show();
    // Finds a button by its visible text and gives null when there is none, which is why an
    // assertion comes before the first click on each.
    const auto button = [&](const QString& title) {
        for (BrandButton* each : page.findChildren<BrandButton*>()) {
            if (each->text() == title)
                return each;
        }
        return static_cast<BrandButton*>(nullptr);
    };
    // The opener now refuses every request, which is how a desktop without a settings program
    // looks to the page.
    fake.opener->accepts = false;
    fake.microphone->present = false;
    ASSERT_NE(button(u"Microphone settings"_s), nullptr);
    click(button(u"Microphone settings"_s));
    EXPECT_EQ(*store->sessionState().message,
        u"No sound settings program was found. Open your desktop's sound settings, or a mixer such as pavucontrol, "
        u"and choose your microphone there.");
    ASSERT_NE(button(u"Accessibility settings"_s), nullptr);
    click(button(u"Accessibility settings"_s));
    EXPECT_EQ(*store->sessionState().message,
        u"No accessibility settings program was found. Open your desktop's accessibility settings and turn on "
        u"assistive technologies.");

    // A desktop that opens its settings says nothing.
    store->sessionState().message = QString();
    fake.opener->accepts = true;
    // The message was emptied just before, so any text found now could only come from this click,
    // not from the refused ones.
    click(button(u"Accessibility settings"_s));
    EXPECT_TRUE(store->sessionState().message->isEmpty());
}

TEST_F(General, HistoryStaysOnWhileAProjectIsActiveAndUsageSharingIsStored)
{
    WindowState window;
    window.settings = settings.get();
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    page.show();
    // The id belongs to no stored project: having an active id is enough to lock the history
    // switch.
    store->library().activeProjectID = QUuid::createUuid();
    EXPECT_FALSE(page.historySwitch()->toggle()->isEnabled());
    store->library().activeProjectID = std::nullopt;
    EXPECT_TRUE(page.historySwitch()->toggle()->isEnabled());

    // Sharing is off until the user turns it on.
    EXPECT_FALSE(page.analyticsSwitch()->toggle()->isChecked());
    click(page.analyticsSwitch()->toggle());
    EXPECT_EQ(stored().boolean(QLatin1StringView("analytics.enabled.v1")), true);
}

TEST_F(General, TheCuesPlayAtTheSlidersVolumeWithSoundsOffButNotDuringASession)
{
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    page.show();
    // The sound switch governs the cues of a dictation, not these two buttons, which play even
    // when it is off.
    store->soundEnabled = false;
    store->soundVolume = 0.8;
    click(page.hearStartButton());
    click(page.hearFinishButton());
    ASSERT_EQ(fake.sound->played.size(), 2);
    // Each record pairs a cue with its volume. The stored double reaches the player as a float, so
    // the comparison allows for rounding.
    EXPECT_FLOAT_EQ(fake.sound->played[0].second, 0.8f);
    EXPECT_NE(fake.sound->played[0].first, fake.sound->played[1].first); // two different cues

    store->sessionState().phase = SessionPhase::recording;
    EXPECT_FALSE(page.hearStartButton()->isEnabled());
    EXPECT_FALSE(page.hearFinishButton()->isEnabled());
}

TEST_F(General, TheUnlockCardShowsWhileTheNotesAreLockedAndUnlocksThem)
{
    store->start();
    // Start-up works on the credentials in the background. Waiting for it to end keeps it from
    // changing the lock state that is set by hand below.
    ASSERT_TRUE(runUntil([&] { return !store->keys().credentialsBusy; }));
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    page.show();
    EXPECT_FALSE(page.unlockCard()->isVisible());
    store->library().historyLocked = true;
    EXPECT_TRUE(page.unlockCard()->isVisible());
    // Unlocking has to wait while notes are being summarized; the card stays, but its button is
    // off.
    store->noteProjects().summarizing = true;
    EXPECT_FALSE(page.unlockButton()->isEnabled());
    store->noteProjects().summarizing = false;
    ASSERT_TRUE(page.unlockButton()->isEnabled());
    click(page.unlockButton());
    // Waits for both the lock to lift and the credential work to end, so nothing is still running
    // when the card is checked.
    ASSERT_TRUE(runUntil([&] { return !store->library().historyLocked && !store->keys().credentialsBusy; }));
    EXPECT_FALSE(page.unlockCard()->isVisible());
}

TEST_F(General, WithoutAnUpdaterTheUpdateCardSaysWhyInPlaceOfACheck)
{
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    page.show();
    UpdatesCard* updates = page.updatesCard();
    ASSERT_NE(updates, nullptr);
    // The switch and the check button exist but are hidden, so they can be asked for their state
    // here.
    EXPECT_FALSE(updates->automaticSwitch()->isVisible());
    EXPECT_TRUE(updates->reasonLine()->isVisible());
    EXPECT_EQ(updates->reasonLine()->text(), QStringLiteral("Updates aren't set up for this build yet"));
    EXPECT_FALSE(updates->checkButton()->isVisible());
}

// The updates card and the sidebar tell the version alike, as the sidebar's words give it.
TEST_F(General, TheVersionReadsAlikeInTheUpdatesCardAndTheSidebar)
{
    // The version belongs to the whole process, so the old one is kept to be restored for later
    // tests.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(u"0.1.0"_s);
    // A last part of zero is dropped, so 0.1.0 reads 0.1, while 0.2.3 is shown in full.
    EXPECT_EQ(versionLine(), u"Version 0.1");
    QCoreApplication::setApplicationVersion(u"0.2.3"_s);
    EXPECT_EQ(versionLine(), u"Version 0.2.3");
    // Set before the page is built, so the card has this version from the start.
    QCoreApplication::setApplicationVersion(u"0.1.0"_s);
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    EXPECT_EQ(page.updatesCard()->versionLine()->text(), u"Version 0.1");
    // The checks above are all EXPECTs, which do not leave the test on failure, so this line is
    // still reached.
    QCoreApplication::setApplicationVersion(before);
}

TEST_F(General, TheAcknowledgementsOpenFromDisk)
{
    ASSERT_TRUE(QFileInfo::exists(GeneralPage::acknowledgementsPath()))
        << GeneralPage::acknowledgementsPath().toStdString();
    std::vector<QUrl> opened;
    // The opener is shared by the whole process, and this one writes to a local list by reference,
    // so it must not remain after the test.
    setExternalOpener([&](const QUrl& url) { opened.push_back(url); });
    WindowState window;
    GeneralPage page(*store, store->library(), store->noteProjects(), store->keys(), window);
    click(page.acknowledgementsButton());
    // Restored before the ASSERT, which returns at once on failure and would otherwise leave the
    // opener pointing at a list that is gone.
    setExternalOpener([](const QUrl& url) { QDesktopServices::openUrl(url); });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(GeneralPage::acknowledgementsPath()));
}

} // namespace
} // namespace zindle::testing
