/*
 * These tests take the first-start sheet through its steps, either inside a MainView or built
 * alone on the same store. The sheet skips steps that are not offered, so the number of clicks
 * between two steps depends on the route, the keys and the account at that moment. Its place is
 * kept in the settings under checkpointKey until it is finished or closed, when completedKey takes
 * over. MainView opens and removes the sheet through the event loop, so those tests wait for
 * onboarding() to change. Downloads are steered by the test through the local double's progress
 * callback, error and gate.
 */
#include "ViewFixture.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/Onboarding.h"
#include "AppStore/ProviderKeys.h"
#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"

#include "Account/CustomerAPI.h"
#include "Account/CustomerAccount.h"
#include "Account/ProductAnalytics.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Kit/MagicReveal.h"
#include "Storage/ServiceEndpoints.h"
#include "Views/MainView.h"
#include "Views/OnboardingView.h"
#include "Views/PageBlocks.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

namespace zindle::testing {
namespace {

using Onboarding = ViewFixture;

TEST_F(Onboarding, AFirstStartOpensTheSheetWhichKeepsItsPlaceUntilFinishedOrClosed)
{
    // A section other than "Overview", so that the move to "Overview" at the end can be seen.
    store->section = QStringLiteral("Dictionary");
    {
        // The block ends this window and its sheet before the second window is made, with the
        // store and the settings living on.
        MainView view(*store, settings.get());
        view.show();
        // The sheet is not there as soon as the window is shown; it comes with a later turn of the
        // event loop.
        ASSERT_TRUE(runUntil([&] { return view.onboarding() != nullptr; }));
        auto* sheet = static_cast<OnboardingView*>(view.onboarding());
        EXPECT_TRUE(store->onboarding().active());
        EXPECT_EQ(sheet->step(), OnboardingView::Step::welcome);
        click(sheet->continueButton());
        EXPECT_EQ(sheet->step(), OnboardingView::Step::permissions);
        // Set to false first, so the button is known to have appeared before its disappearance is
        // checked. The accessibility permission below is done the same way.
        store->microphoneAllowed = false;
        EXPECT_TRUE(sheet->allowMicrophoneButton()->isVisible());
        store->microphoneAllowed = true; // nothing is left to allow
        EXPECT_FALSE(sheet->allowMicrophoneButton()->isVisible());
        store->accessibilityAllowed = false;
        EXPECT_TRUE(sheet->checkAccessibilityButton()->isVisible());
        store->accessibilityAllowed = true;
        EXPECT_FALSE(sheet->checkAccessibilityButton()->isVisible());
        click(sheet->continueButton()); // practice is passed over in this build
        EXPECT_EQ(sheet->step(), OnboardingView::Step::choose);
        EXPECT_TRUE(stored().contains(OnboardingView::checkpointKey));
    }
    // The place survives a window that goes (the program quits): the next window opens the sheet at the same step.
    MainView view(*store, settings.get());
    view.show();
    ASSERT_TRUE(runUntil([&] { return view.onboarding() != nullptr; }));
    auto* sheet = static_cast<OnboardingView*>(view.onboarding());
    EXPECT_EQ(sheet->step(), OnboardingView::Step::choose);
    const QList<ModeCard*> cards = sheet->findChildren<ModeCard*>();
    ASSERT_EQ(cards.size(), 3);
    // The cloud route needs no local models, which is why the next click can go straight to the
    // last step.
    click(cards[1]);
    EXPECT_EQ(store->mode.get(), ProcessingMode::api);
    click(sheet->continueButton()); // account and setup are passed over too
    EXPECT_EQ(sheet->step(), OnboardingView::Step::ready);
    click(sheet->continueButton());

    // The sheet goes away after the click, and the pointer to it must not be used from here on.
    ASSERT_TRUE(runUntil([&] { return view.onboarding() == nullptr; }));
    EXPECT_FALSE(store->onboarding().active());
    EXPECT_EQ(store->section.get(), QStringLiteral("Overview"));
    EXPECT_EQ(stored().boolean(OnboardingView::completedKey), true);
    // Finishing swaps the two keys: completed is written and the checkpoint goes, so there is no
    // place left to return to.
    EXPECT_FALSE(stored().contains(OnboardingView::checkpointKey));
    EXPECT_FALSE(OnboardingView::due(stored()));
}

// Close ends the sheet half-way: the next start does not open it again.
TEST_F(Onboarding, CloseEndsTheSheetForGood)
{
    {
        MainView view(*store, settings.get());
        view.show();
        ASSERT_TRUE(runUntil([&] { return view.onboarding() != nullptr; }));
        auto* sheet = static_cast<OnboardingView*>(view.onboarding());
        click(sheet->continueButton());
        // Makes sure that a checkpoint exists, so that its absence below is the work of the close
        // button.
        ASSERT_TRUE(stored().contains(OnboardingView::checkpointKey));
        click(sheet->closeButton());
        ASSERT_TRUE(runUntil([&] { return view.onboarding() == nullptr; }));
        EXPECT_FALSE(store->onboarding().active());
    }
    EXPECT_FALSE(stored().contains(OnboardingView::checkpointKey));
    EXPECT_FALSE(OnboardingView::due(stored()));
    MainView view(*store, settings.get());
    view.show();
    // Gives the new window its chance to open the sheet. Without this the null below would prove
    // nothing, since the sheet opens late even when it is due.
    runPending();
    EXPECT_EQ(view.onboarding(), nullptr);
}

// With the keys there but the accessibility bus off, the step names the bus, and its button switches it on.
TEST_F(Onboarding, ThePermissionsStepSaysWhenTheAccessibilityBusIsOffAndItsCheckSwitchesItOn)
{
    // Changed on the double and then read by refreshPermissions(), so the window starts with the
    // bus already known to be off.
    fake.accessibilityBus->enabled = false;
    store->refreshPermissions();
    MainView view(*store, settings.get());
    view.show();
    ASSERT_TRUE(runUntil([&] { return view.onboarding() != nullptr; }));
    auto* sheet = static_cast<OnboardingView*>(view.onboarding());
    click(sheet->continueButton());
    // Finds the line by its fixed beginning, because the part after the dot is what changes. If
    // there is no such line the result is empty, and the comparison fails with that.
    const auto line = [&] {
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Type into your apps")))
                return label->text();
        }
        return QString();
    };
    EXPECT_EQ(line(), QStringLiteral("Type into your apps · accessibility is switched off"));
    QAbstractButton* check = nullptr;
    // Looks for the button by its accessible name, so the test also holds that name fixed for
    // screen readers.
    for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Check Type into your apps"))
            check = button;
    }
    ASSERT_NE(check, nullptr);
    click(check);
    // Switching the bus on takes effect later than the click, so the permission is waited for
    // before the line is read again.
    ASSERT_TRUE(runUntil([&] { return store->accessibilityAllowed.get(); }));
    EXPECT_EQ(line(), QStringLiteral("Type into your apps · allowed"));
    click(sheet->closeButton());
}

TEST_F(Onboarding, AStoredRouteMeansNoSheetAndTheSetupButtonOpensItAnyway)
{
    // The mode reads local in a fresh store too, so what keeps the sheet away is that a route was
    // assigned, not which one.
    store->mode = ProcessingMode::local; // the route was chosen once
    MainView view(*store, settings.get());
    view.show();
    // Lets pending events run, so that a sheet due to open would be there by the next line.
    QTest::qWait(0);
    EXPECT_EQ(view.onboarding(), nullptr);
    ASSERT_NE(view.setupButton(), nullptr);
    EXPECT_EQ(view.setupButton()->accessibleName(), QStringLiteral("Set up Zindle"));
    // The setup button has to wait while a recording runs and be usable again once the session is
    // idle.
    store->sessionState().phase = SessionPhase::recording;
    EXPECT_FALSE(view.setupButton()->isEnabled());
    store->sessionState().phase = SessionPhase::idle;
    click(view.setupButton());
    EXPECT_NE(view.onboarding(), nullptr);
}

// Runs one sheet through a stopped download, a failed one and a successful one, and then changes
// to the cloud route on the last step. The title there has to match what is really in place each
// time.
TEST_F(Onboarding, TheLocalRouteDownloadsItsModelsAndTheDownloadCanBeStopped)
{
    local.installed = false;
    store->localModels().modelsInstalled = false;
    store->mode = ProcessingMode::local;
    OnboardingView sheet(*store, store->session(), store->onboarding(), store->keys(), store->localModels(),
        store->waveform(), settings.get());
    sheet.show();
    EXPECT_FALSE(sheet.offered(OnboardingView::Step::account)); // no backend
    EXPECT_FALSE(sheet.offered(OnboardingView::Step::practice)); // no cloud to practise with
    ASSERT_TRUE(sheet.offered(OnboardingView::Step::setup));
    // Three clicks go from welcome over permissions and choose to setup, as account and practice
    // are not offered here.
    for (int step = 0; step < 3; ++step)
        click(sheet.continueButton());
    ASSERT_EQ(sheet.step(), OnboardingView::Step::setup);
    EXPECT_FALSE(sheet.stopButton()->isVisible());

    click(sheet.downloadButton());
    ASSERT_TRUE(store->localModels().installing);
    EXPECT_TRUE(sheet.stopButton()->isVisible());
    EXPECT_FALSE(sheet.downloadButton()->isEnabled());
    // The callback is handed to the double only once the download is under way, and calling it
    // while empty would throw.
    ASSERT_TRUE(runUntil([&] { return bool(local.installProgress); }));
    local.installProgress(QStringLiteral("Downloading speech model…"), 0.5);
    // The bar counts in thousandths, so 0.5 becomes 500.
    ASSERT_TRUE(runUntil([&] { return sheet.installBar()->value() == 500; }));
    EXPECT_EQ(sheet.installLine()->text(), QStringLiteral("Downloading speech model…"));
    click(sheet.stopButton());
    // Stopping needs no signal through installGate; the install ends by itself after the click.
    ASSERT_TRUE(runUntil([&] { return !store->localModels().installing; }));
    EXPECT_TRUE(sheet.installLine()->text().startsWith(QStringLiteral("Download stopped.")));
    EXPECT_TRUE(sheet.downloadButton()->isEnabled());

    // A failed download says why on the sheet itself, and the last step does not promise words; other notices are
    // not the sheet's.
    store->sessionState().message =
        QStringLiteral("Couldn't save the project: Unlock saved notes in General settings.");
    EXPECT_FALSE(sheet.installFailure()->isVisible());
    local.installError = QStringLiteral("The cleanup model could not be downloaded (HTTP 403).");
    click(sheet.downloadButton());
    // The gate lets the waiting install go on to its end. With installError set beforehand, that
    // end is a failure.
    local.installGate.send(true);
    ASSERT_TRUE(runUntil([&] { return !store->localModels().installing; }));
    EXPECT_TRUE(sheet.installFailure()->isVisible());
    EXPECT_EQ(sheet.installFailure()->text(), QStringLiteral("The cleanup model could not be downloaded (HTTP 403)."));
    EXPECT_FALSE(sheet.installLine()->isVisible()) << "the status line would say the same again";
    click(sheet.continueButton());
    // A failed download does not hold the user back: the last step can be reached, but its title
    // says "Almost ready."
    ASSERT_EQ(sheet.step(), OnboardingView::Step::ready);
    EXPECT_EQ(sheet.readyTitle()->text(), QStringLiteral("Almost ready."));
    click(sheet.backButton());
    ASSERT_EQ(sheet.step(), OnboardingView::Step::setup);

    // The error would otherwise be used again by the next attempt.
    local.installError.reset();
    click(sheet.downloadButton());
    ASSERT_TRUE(store->localModels().installing);
    // The old failure has to vanish when the retry starts, not only when it succeeds.
    EXPECT_FALSE(sheet.installFailure()->isVisible());
    local.installGate.send(true);
    ASSERT_TRUE(runUntil([&] { return !store->localModels().installing; }));
    EXPECT_EQ(sheet.installLine()->text(), QStringLiteral("The local models are ready."));
    EXPECT_FALSE(sheet.downloadButton()->isVisible());
    EXPECT_FALSE(sheet.installFailure()->isVisible());
    click(sheet.continueButton());
    EXPECT_EQ(sheet.readyTitle()->text(), QStringLiteral("You're ready."));
    EXPECT_EQ(sheet.readyDetail()->text(),
        QStringLiteral("Hold Alt in any text field, speak, and let go. Your words appear where you were typing."));

    EXPECT_EQ(sheet.continueButton()->text(), QStringLiteral("Start dictating"));

    // A cloud route needs no local models, but a key or an account: without either the last step says so.
    store->mode = ProcessingMode::api;
    EXPECT_FALSE(sheet.offered(OnboardingView::Step::setup));
    EXPECT_EQ(sheet.readyTitle()->text(), QStringLiteral("Almost ready."));
    EXPECT_EQ(sheet.readyDetail()->text(), QStringLiteral("Save your OpenRouter API key first."));
    EXPECT_EQ(sheet.continueButton()->text(), QStringLiteral("Finish"));
    store->keys().keySaved = true;
    EXPECT_EQ(sheet.readyTitle()->text(), QStringLiteral("You're ready."));
    EXPECT_EQ(sheet.continueButton()->text(), QStringLiteral("Start dictating"));
}

// A saved key is enough for practice to be offered, with no account given to the sheet. Practice
// is enabled in the store only while its step is the current one.
TEST_F(Onboarding, ThePracticeIsOfferedWithACloudAndSetsUpItsLesson)
{
    store->keys().keySaved = true; // the user's own key: the cloud is there to practise with
    OnboardingView sheet(*store, store->session(), store->onboarding(), store->keys(), store->localModels(),
        store->waveform(), settings.get());
    sheet.show();
    ASSERT_TRUE(sheet.offered(OnboardingView::Step::practice));
    // Two clicks, from welcome over permissions to practice, which the tests without a cloud pass
    // over.
    click(sheet.continueButton());
    click(sheet.continueButton());
    ASSERT_EQ(sheet.step(), OnboardingView::Step::practice);
    EXPECT_TRUE(store->onboarding().practiceEnabled());
    EXPECT_FALSE(sheet.selectionSample()->isVisible());

    click(sheet.lessonPicker()->segment(2));
    EXPECT_EQ(store->onboarding().lesson.get(), OnboardingLesson::selection);
    ASSERT_TRUE(sheet.selectionSample()->isVisible());
    EXPECT_EQ(sheet.selectionSample()->text(), QStringLiteral("Let's meet at 3 pm."));
    // Selecting in the sample has to report the selected text to the store, since this lesson
    // works on a selection.
    sheet.selectionSample()->selectAll();
    EXPECT_EQ(store->onboarding().selection.get(), QStringLiteral("Let's meet at 3 pm."));

    // The store's practice outcome is shown as it is.
    store->onboarding().practiceRawText = QStringLiteral("Let's meet at 3 pm.");
    store->onboarding().practiceText = QStringLiteral("Let's meet at 4 pm.");
    store->onboarding().practiceSucceeded = true;
    // The result and the raw line are shown side by side from two values: 4 pm from the practice
    // text, 3 pm from what was said.
    EXPECT_EQ(sheet.practiceResult()->text(), QStringLiteral("Let's meet at 4 pm."));
    EXPECT_EQ(sheet.practiceRaw()->text(), QStringLiteral("You said: Let's meet at 3 pm."));
    EXPECT_EQ(sheet.practiceReveal()->trigger(), QStringLiteral("Let's meet at 4 pm.")); // the new text sweeps in

    click(sheet.continueButton());
    EXPECT_EQ(sheet.step(), OnboardingView::Step::choose);
    // Practice is switched off on leaving the step, so dictation after it is no longer treated as
    // a lesson.
    EXPECT_FALSE(store->onboarding().practiceEnabled());
    click(sheet.closeButton());
    EXPECT_FALSE(store->onboarding().active());
}

// A cloud that becomes ready while the user is on the step just after practice brings the sheet
// back to it. Further along, the sheet stays put and practice is reached only by going back.
TEST_F(Onboarding, ThePracticeFollowsACloudThatArrivesAfterItWasPassedOver)
{
    CustomerAPI api(ServiceEndpoints::defaults(), *keychain);
    ProductAnalytics analytics(api, *settings, {});
    CustomerAccount cloud(api, analytics);
    // Declared after the account objects it uses, so it is destroyed before them.
    OnboardingView sheet(*store, store->session(), store->onboarding(), store->keys(), store->localModels(),
        store->waveform(), settings.get(), &cloud);
    sheet.show();
    click(sheet.continueButton());
    click(sheet.continueButton());
    ASSERT_EQ(sheet.step(), OnboardingView::Step::choose) << "no cloud to practise with yet";

    cloud.onboardingCloudReady = true; // the backend's configuration arrives
    EXPECT_EQ(sheet.step(), OnboardingView::Step::practice);
    EXPECT_TRUE(store->onboarding().practiceEnabled());

    // Once the user has moved on, a later change leaves the sheet where it is.
    cloud.onboardingCloudReady = false;
    // Goes from practice over choose to setup, two steps away from practice, before the cloud
    // becomes ready again.
    click(sheet.continueButton());
    click(sheet.continueButton());
    ASSERT_EQ(sheet.step(), OnboardingView::Step::setup);
    cloud.onboardingCloudReady = true;
    EXPECT_EQ(sheet.step(), OnboardingView::Step::setup);
    // The cloud is ready again, so practice is back among the steps: from setup the way back is
    // choose and then practice.
    click(sheet.backButton());
    click(sheet.backButton());
    EXPECT_EQ(sheet.step(), OnboardingView::Step::practice);
}

} // namespace
} // namespace zindle::testing
