#include "ViewFixture.h"

#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Views/ControlRows.h"
#include "Views/GeneralPage.h"
#include "Views/Pages.h"

#include <QSlider>
#include <QToolButton>

namespace zindle::testing {
namespace {

using General = ViewFixture;

TEST_F(General, ThePositionPickerWritesBothFieldsAndShowsNoneForADraggedTab)
{
    WindowState window;
    GeneralPage page(*store, window);
    page.show();
    Personalization older = store->preferences;
    older.placement = OverlayPlacement::floating;
    older.tabPlacement.reset();
    store->preferences = older;
    EXPECT_EQ(page.positionPicker()->currentIndex(), 3);

    click(page.positionPicker()->segment(1));
    EXPECT_EQ(store->preferences->placement, OverlayPlacement::edge);
    ASSERT_TRUE(store->preferences->tabPlacement.has_value());
    EXPECT_EQ(store->preferences->tabPlacement->preset(), OverlayPlacement::edge);
    EXPECT_TRUE(stored().contains(QLatin1StringView("personalization.v1")));

    Personalization dragged = store->preferences;
    dragged.tabPlacement = HubPlacement(HubPlacement::Edge{HubEdge::right, 0.4});
    store->preferences = dragged;
    EXPECT_EQ(page.positionPicker()->currentIndex(), -1);
    ASSERT_TRUE(page.resetButton()->isEnabled());
    click(page.resetButton());
    EXPECT_EQ(page.positionPicker()->currentIndex(), 0);
    EXPECT_FALSE(page.resetButton()->isEnabled());
}

TEST_F(General, TheShortcutIsStoredByItsNameAndSessionsLockTheCues)
{
    WindowState window;
    GeneralPage page(*store, window);
    page.show();
    EXPECT_EQ(page.shortcutPicker()->segment(2)->text(), QStringLiteral("Ctrl + Alt + Space"));
    click(page.shortcutPicker()->segment(1));
    EXPECT_EQ(store->shortcut.get(), DictationShortcut::optionSpace);
    EXPECT_EQ(stored().string(QLatin1StringView("shortcut")), QStringLiteral("optionSpace"));

    store->phase = SessionPhase::recording;
    EXPECT_FALSE(page.shortcutPicker()->isEnabled());
    EXPECT_FALSE(page.volumeSlider()->isEnabled());
    EXPECT_FALSE(page.positionPicker()->isEnabled());
    EXPECT_TRUE(page.historySwitch()->toggle()->isEnabled());

    store->phase = SessionPhase::idle;
    page.volumeSlider()->setFocus();
    const double before = store->soundVolume;
    QTest::keyClick(page.volumeSlider(), Qt::Key_PageUp);
    ASSERT_TRUE(runUntil([&] { return store->soundVolume.get() != before; }));
}

TEST_F(General, HistoryStaysOnWhileAProjectIsActiveAndUsageSharingIsStored)
{
    WindowState window;
    window.settings = settings.get();
    GeneralPage page(*store, window);
    page.show();
    store->activeProjectID = QUuid::createUuid();
    EXPECT_FALSE(page.historySwitch()->toggle()->isEnabled());
    store->activeProjectID = std::nullopt;
    EXPECT_TRUE(page.historySwitch()->toggle()->isEnabled());

    EXPECT_FALSE(page.analyticsSwitch()->toggle()->isChecked());
    click(page.analyticsSwitch()->toggle());
    EXPECT_EQ(stored().boolean(QLatin1StringView("analytics.enabled.v1")), true);
}

} // namespace
} // namespace zindle::testing
