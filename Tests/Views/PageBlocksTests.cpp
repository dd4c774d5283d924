/*
 * Drives the route cards, setup rows and model rows on their own, without a page around them. A
 * test sets the `account` and `local` doubles, calls `refresh()` after changing `local`, and then
 * reads what the widgets show. The cards also write back to the store, so those tests watch `mode`
 * and `automaticOfflineFallback` as well as the cards' marks.
 */
#include "ViewFixture.h"

#include "AppStore/LocalModelsState.h"
#include "Kit/BrandButton.h"
#include "Views/PageBlocks.h"

#include <QLabel>

namespace zindle::testing {
namespace {

using PageBlocks = ViewFixture;

TEST_F(PageBlocks, RouteCardsWriteTheFallbackAndTheModeInTheirOrder)
{
    QObject watcher;
    // Both observers append to one list, so the order between two different values can be checked
    // and not just where each ends up.
    QStringList writes;
    store->mode.observe(&watcher, [&](ProcessingMode mode) {
        writes << (mode == ProcessingMode::local ? QStringLiteral("mode local") : QStringLiteral("mode api"));
    });
    store->automaticOfflineFallback.observe(
        &watcher, [&](bool on) { writes << (on ? QStringLiteral("fallback on") : QStringLiteral("fallback off")); });

    account.signedInNow = true; // the cloud cleans up for a signed-in user
    local.installed = true;
    local.cleanupModel = true;
    store->localModels().refresh();
    ModeCard onDevice(*store, store->keys(), store->localModels(), ProcessingMode::local, QStringLiteral("lock.shield"),
        QStringLiteral("Private."), false);
    ModeCard cloud(*store, store->keys(), store->localModels(), ProcessingMode::api, QStringLiteral("cloud"),
        QStringLiteral("Fast."), false);
    ModeCard automatic(*store, store->keys(), store->localModels(), ProcessingMode::api, QStringLiteral("sparkles"),
        QStringLiteral("Both."), true);
    EXPECT_EQ(onDevice.title(), QStringLiteral("On this computer"));
    EXPECT_EQ(automatic.title(), QStringLiteral("Dynamic auto-routing"));
    ASSERT_TRUE(automatic.isEnabled());

    // Drops whatever the setup reported, so that the list holds the writes of this one click.
    writes.clear();
    click(&automatic);
    // Taken with the way back below, the order keeps the fallback from being on while the mode is
    // local: it goes on after the mode has become api, and off before the mode becomes local. The
    // reverse order would show observers a pair of values that matches no card.
    EXPECT_EQ(writes, (QStringList{QStringLiteral("mode api"), QStringLiteral("fallback on")}));
    EXPECT_TRUE(automatic.selected());
    EXPECT_FALSE(cloud.selected()); // the mode is api, but the automatic route holds the mark

    writes.clear();
    onDevice.setFocus();
    QTest::keyClick(&onDevice, Qt::Key_Space);
    EXPECT_EQ(writes, (QStringList{QStringLiteral("fallback off"), QStringLiteral("mode local")}));
    EXPECT_TRUE(onDevice.selected());
    EXPECT_FALSE(automatic.selected());

    writes.clear();
    click(&onDevice); // the chosen card writes again, and still shows the same
    // The mode is already local and the fallback already off, yet both observers are called again.
    // An observer must not take a call as proof that the value changed.
    EXPECT_EQ(writes.size(), 2);
    EXPECT_TRUE(onDevice.selected());
}

TEST_F(PageBlocks, TheAutomaticCardIsRefusedWithoutBothLocalModels)
{
    account.signedInNow = true;
    local.installed = true;
    local.cleanupModel = false;
    store->localModels().refresh();
    ModeCard automatic(*store, store->keys(), store->localModels(), ProcessingMode::api, QStringLiteral("sparkles"),
        QStringLiteral("Both."), true);
    EXPECT_FALSE(automatic.isEnabled());
    // Its texts fade with its surface, so that it reads as refused.
    QWidget* content = automatic.findChild<QWidget*>();
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->graphicsEffect(), nullptr);
    // Calls `choose()` directly, past the disabled state that keeps clicks away, so the card
    // itself must refuse. Neither value may move, not even the mode, which is the first of the two
    // to be written.
    automatic.choose();
    EXPECT_FALSE(store->automaticOfflineFallback.get());
    EXPECT_EQ(store->mode.get(), ProcessingMode::local);

    local.cleanupModel = true;
    store->localModels().refresh();
    EXPECT_TRUE(automatic.isEnabled());
    // The effect is taken off again, not left in place at full strength.
    EXPECT_EQ(content->graphicsEffect(), nullptr);
}

TEST_F(PageBlocks, SetupRowsOfferTheirActionUntilDone)
{
    int performed = 0;
    SetupRow row(QStringLiteral("Microphone"), QStringLiteral("Hear your voice."), QStringLiteral("Allow"),
        [&] { ++performed; });
    // `isVisible()` is true only when the parents are shown too, so the row must be shown before
    // its button is checked.
    row.show();
    ASSERT_TRUE(row.button()->isVisible());
    EXPECT_EQ(row.button()->text(), QStringLiteral("Allow"));
    click(row.button());
    EXPECT_EQ(performed, 1);
    row.setDone(true);
    EXPECT_FALSE(row.button()->isVisible());
}

// Each row says whether its own model is here: the speech engine installed without the cleanup model leaves the
// cleanup row "LOCAL".
TEST_F(PageBlocks, EachModelRowSaysItsOwnModelsState)
{
    local.installed = false;
    local.cleanupModel = false;
    store->localModels().refresh();
    // The row is made without a parent, so the test owns it and deletes it.
    std::unique_ptr<QWidget> speech(modelRow(store->localModels().modelsInstalled, QStringLiteral("Speech"),
        QStringLiteral("Parakeet"), QStringLiteral("waveform")));
    std::unique_ptr<QWidget> cleanup(modelRow(store->localModels().cleanupInstalled, QStringLiteral("Cleanup"),
        QStringLiteral("Qwen"), QStringLiteral("sparkles")));
    // Finds the label by its object name; a row without a label named "badge" would crash here,
    // not fail.
    const auto badge = [](QWidget* row) { return row->findChild<QLabel*>(QStringLiteral("badge"))->text(); };
    EXPECT_EQ(badge(speech.get()), QStringLiteral("LOCAL"));
    local.installed = true;
    store->localModels().refresh();
    EXPECT_EQ(badge(speech.get()), QStringLiteral("READY"));
    EXPECT_EQ(badge(cleanup.get()), QStringLiteral("LOCAL"));
    local.cleanupModel = true;
    store->localModels().refresh();
    EXPECT_EQ(badge(cleanup.get()), QStringLiteral("READY"));
}

} // namespace
} // namespace zindle::testing
