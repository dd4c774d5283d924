/*
 * Checks the processing page: which of its controls lock while other work runs, how a model
 * download goes from start to finish or stop, and how the page explains the chosen route. The
 * tests write session, download and key values into the store and expect the page to follow at
 * once. Where an install really runs, the click starts it in the `local` double and `runUntil`
 * waits for its end. Route cards are reached by index: 0 is local, 1 is the cloud and 2 is
 * automatic.
 */
#include "ViewFixture.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/ProviderKeys.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Views/ControlRows.h"
#include "Views/PageBlocks.h"
#include "Views/Pages.h"
#include "Views/ProcessingPage.h"

#include <QLabel>
#include <QProgressBar>

namespace zindle::testing {
namespace {

using Processing = ViewFixture;

TEST_F(Processing, TheRouteRowWaitsForSessionsDownloadsAndSummariesButCleanupDoesNot)
{
    WindowState window;
    ProcessingPage page(*store, store->localModels(), store->noteProjects(), store->keys(), window);
    page.show();
    EXPECT_TRUE(page.routeRow()->isEnabled());
    store->sessionState().phase = SessionPhase::recording;
    EXPECT_FALSE(page.routeRow()->isEnabled());
    // The session blocks changing the route, but cleanup may still be switched while it records.
    EXPECT_TRUE(page.cleanupSwitch()->toggle()->isEnabled());
    // Each cause is taken back before the next is set, so that every lock is seen to come from one
    // cause alone.
    store->sessionState().phase = SessionPhase::idle;
    store->noteProjects().summarizing = true;
    EXPECT_FALSE(page.routeRow()->isEnabled());
    store->noteProjects().summarizing = false;

    store->localModels().installing = true;
    store->localModels().installProgress = 0.25;
    store->localModels().installMessage = QStringLiteral("Preparing models for your computer");
    EXPECT_FALSE(page.routeRow()->isEnabled());
    EXPECT_TRUE(page.progress()->isVisible());
    // The store holds a fraction and the bar counts in thousandths: 0.25 becomes 250.
    EXPECT_EQ(page.progress()->value(), 250);
    EXPECT_EQ(page.status()->text(), QStringLiteral("Preparing models for your computer"));

    store->localModels().installing = false;
    local.installed = true;
    local.cleanupModel = true;
    store->localModels().refresh();
    EXPECT_FALSE(page.progress()->isVisible());
    // The install message set above is still in the store, yet the status moves on to the ready
    // text once the download is over and both models are found.
    EXPECT_EQ(page.status()->text(), QStringLiteral("Ready for offline dictation"));
}

TEST_F(Processing, TheDownloadButtonStartsTheInstallAndSaysWhereItStands)
{
    local.installed = false;
    store->localModels().refresh();
    WindowState window;
    // The sizes are set before the page is built. They are shown in decimal gigabytes, so
    // 1'370'000'000 bytes reads 1.37 GB, where units of 1024 would give about 1.28; 1'500'000'000
    // reads 1.5 GB, without a trailing zero.
    window.localPackDiskBytes = 1'370'000'000;
    window.localPackMemoryBytes = 1'500'000'000;
    ProcessingPage page(*store, store->localModels(), store->noteProjects(), store->keys(), window);
    page.show();
    bool sizesShown = false;
    for (QLabel* label : page.findChildren<QLabel*>())
        sizesShown |=
            label->text().endsWith(QStringLiteral("Approximately 1.37 GB on disk and around 1.5 GB RAM while in use."));
    EXPECT_TRUE(sizesShown);

    BrandButton* download = page.downloadButton();
    EXPECT_EQ(download->text(), QStringLiteral("Download local models"));
    store->sessionState().phase = SessionPhase::recording;
    EXPECT_FALSE(download->isEnabled());
    store->sessionState().phase = SessionPhase::idle;
    ASSERT_TRUE(download->isEnabled());

    click(download);
    // Read straight after the click, without running the event loop: the state must change at
    // once, or a second click could start another install.
    EXPECT_TRUE(store->localModels().installing.get());
    EXPECT_EQ(download->text(), QStringLiteral("Downloading…"));
    EXPECT_FALSE(download->isEnabled());
    // The double's install waits at this gate, which keeps the download running while the button
    // is checked. Sending true lets it succeed.
    local.installGate.send(true);
    ASSERT_TRUE(runUntil([&] { return !store->localModels().installing.get(); }));
    EXPECT_EQ(download->text(), QStringLiteral("Models installed"));
    // With the models in place there is nothing left to download, so the button stays disabled
    // after success.
    EXPECT_FALSE(download->isEnabled());
}

// Where the download shows, it can be stopped: what arrived is kept for the next try.
TEST_F(Processing, ARunningDownloadCanBeStoppedFromThePage)
{
    local.installed = false;
    store->localModels().refresh();
    WindowState window;
    ProcessingPage page(*store, store->localModels(), store->noteProjects(), store->keys(), window);
    page.show();
    EXPECT_FALSE(page.stopButton()->isVisible());
    // The gate is not opened in this test, so the download is still running when it is stopped.
    click(page.downloadButton());
    ASSERT_TRUE(store->localModels().installing.get());
    ASSERT_TRUE(page.stopButton()->isVisible());
    click(page.stopButton());
    ASSERT_TRUE(runUntil([&] { return !store->localModels().installing.get(); }));
    EXPECT_EQ(store->localModels().installMessage.get(),
        QStringLiteral("Download stopped. Retry when you\u2019re ready; cached model files will be reused."));
    EXPECT_FALSE(page.stopButton()->isVisible());
    // A stopped download leaves the button ready for another try, unlike a finished one.
    EXPECT_TRUE(page.downloadButton()->isEnabled());
}

TEST_F(Processing, TheNoticeFollowsTheAutomaticRouteAndTheCloudCardItsKeys)
{
    account.signedInNow = true;
    local.installed = true;
    local.cleanupModel = true;
    store->localModels().refresh();
    WindowState window;
    ProcessingPage page(*store, store->localModels(), store->noteProjects(), store->keys(), window);
    page.show();
    EXPECT_FALSE(page.notice()->isVisible());
    ASSERT_TRUE(page.routeCard(2)->isEnabled());
    click(page.routeCard(2));
    ASSERT_TRUE(store->automaticOfflineFallback.get());
    ASSERT_TRUE(page.notice()->isVisible());
    EXPECT_EQ(page.notice()->text(), QStringLiteral("Local speech · cloud cleanup when needed"));
    // The notice changes with the network while the route stays automatic.
    store->networkPathOffline = true;
    EXPECT_EQ(page.notice()->text(), QStringLiteral("Offline — using local dictation"));

    EXPECT_FALSE(page.unavailableLine()->isVisible()) << "every card can be chosen";
    store->keys().keySaved = true;
    store->streamingEnabled = true; // the chosen streaming provider has no key
    // The user is signed in and has a saved key, but streaming needs a key of its own provider, so
    // the cloud card is refused. The local card does not depend on keys.
    EXPECT_FALSE(page.routeCard(1)->isEnabled());
    EXPECT_TRUE(page.routeCard(0)->isEnabled());
    // A card that cannot be chosen says why, as the Models page says it for the automatic route.
    EXPECT_TRUE(page.unavailableLine()->isVisible());
    EXPECT_EQ(page.unavailableLine()->text(),
        QStringLiteral("Save a key for the streaming provider you chose on the Models page, or turn streaming speech "
                       "off, to use the cloud."));
    // Streaming is turned off as well, so the line must now name the missing key and not the
    // streaming provider. The cloud and the automatic card are both refused here, and the line
    // joins a sentence for each.
    store->keys().keySaved = false;
    account.signedInNow = false;
    store->streamingEnabled = false;
    EXPECT_EQ(page.unavailableLine()->text(),
        QStringLiteral("Save an OpenRouter key on the Models page to use the cloud. Set up cloud cleanup and "
                       "download local models to enable Auto-route."));
}

} // namespace
} // namespace zindle::testing
