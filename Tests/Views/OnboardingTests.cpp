#include "ViewFixture.h"

#include "Kit/BrandButton.h"
#include "Views/MainView.h"
#include "Views/OnboardingView.h"
#include "Views/PageBlocks.h"

namespace zindle::testing {
namespace {

using Onboarding = ViewFixture;

TEST_F(Onboarding, AFirstStartOpensTheSheetWhichKeepsItsPlaceUntilFinished)
{
    store->section = QStringLiteral("Dictionary");
    {
        MainView view(*store, settings.get());
        view.show();
        ASSERT_TRUE(runUntil([&] { return view.onboarding() != nullptr; }));
        auto* sheet = static_cast<OnboardingView*>(view.onboarding());
        EXPECT_TRUE(store->onboardingActive());
        EXPECT_EQ(sheet->step(), OnboardingView::Step::welcome);
        click(sheet->continueButton());
        EXPECT_EQ(sheet->step(), OnboardingView::Step::permissions);
        click(sheet->continueButton()); // practice is passed over in this build
        EXPECT_EQ(sheet->step(), OnboardingView::Step::choose);
        EXPECT_TRUE(stored().contains(OnboardingView::checkpointKey));
        click(sheet->closeButton());
        EXPECT_FALSE(store->onboardingActive());
    }
    // The place survives: the next window opens the sheet at the same step.
    MainView view(*store, settings.get());
    view.show();
    ASSERT_TRUE(runUntil([&] { return view.onboarding() != nullptr; }));
    auto* sheet = static_cast<OnboardingView*>(view.onboarding());
    EXPECT_EQ(sheet->step(), OnboardingView::Step::choose);
    const QList<ModeCard*> cards = sheet->findChildren<ModeCard*>();
    ASSERT_EQ(cards.size(), 3);
    click(cards[1]);
    EXPECT_EQ(store->mode.get(), ProcessingMode::api);
    click(sheet->continueButton()); // account and setup are passed over too
    EXPECT_EQ(sheet->step(), OnboardingView::Step::ready);
    click(sheet->continueButton());

    ASSERT_TRUE(runUntil([&] { return view.onboarding() == nullptr; }));
    EXPECT_FALSE(store->onboardingActive());
    EXPECT_EQ(store->section.get(), QStringLiteral("Overview"));
    EXPECT_EQ(stored().boolean(OnboardingView::completedKey), true);
    EXPECT_FALSE(stored().contains(OnboardingView::checkpointKey));
    EXPECT_FALSE(OnboardingView::due(stored()));
}

TEST_F(Onboarding, AStoredRouteMeansNoSheetAndTheSetupButtonOpensItAnyway)
{
    store->mode = ProcessingMode::local; // the route was chosen once
    MainView view(*store, settings.get());
    view.show();
    QTest::qWait(0);
    EXPECT_EQ(view.onboarding(), nullptr);
    ASSERT_NE(view.setupButton(), nullptr);
    EXPECT_EQ(view.setupButton()->accessibleName(), QStringLiteral("Set up Zindle"));
    store->phase = SessionPhase::recording;
    EXPECT_FALSE(view.setupButton()->isEnabled());
    store->phase = SessionPhase::idle;
    click(view.setupButton());
    EXPECT_NE(view.onboarding(), nullptr);
}

} // namespace
} // namespace zindle::testing
