/*
 * Checks the hub while it sits at a display's housing: the widths of its two wings, the shift and
 * mask of the strip's controls, the reveal, the visiting mascot and the ways to open or move the
 * hub. The fixture sets the environment, housing, store and notch placement first, and each test
 * then builds its hub and drives it through session phases, direct calls or accessible actions.
 * Timed behaviour is stepped with advance, while the reveal also needs the run loop to turn.
 * Widths are read from the hub's presentation, and positions and masks from the strip it draws.
 */
#include "HubFixture.h"

#include "Hub/HubWindow.h"
#include "Hub/NativeNotchStrip.h"
#include "Kit/AccessibleDetails.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/VoiceSignatureView.h"

#include <QLabel>

namespace zindle::testing {
namespace {

// The hub on a screen of 1600 × 1000 whose housing is 200 wide and 32 high at the middle of its top edge.
class NotchHubTest : public HubFixture
{
protected:
    void SetUp() override
    {
        // The environment is shared by the whole process, so flags left by an earlier test are
        // reset here. The second flag is the one that reduces motion.
        InterfaceEnvironment::current().set(false, false, false);
        // Housing, store and placement are in place before a test calls makeHub, so the hub finds
        // them when it is built.
        giveNotch();
        makeStore();
        placeAt(HubPlacement(HubPlacement::Notch{}));
    }

    // These are the widths the hub is heading for, not the ones on screen: they hold as soon as
    // the state changes, even while the strip is still revealing them.
    NotchWings wings() const { return {hubPanel->presentation().leftWidth, hubPanel->presentation().rightWidth}; }

    // Lets the strip's reveal, which runs on the display's frame timer, play out.
    void finishReveal()
    {
        // Time moves by 500 ms here, which a test that counts milliseconds afterwards has to
        // subtract.
        advance(500);
        EXPECT_TRUE(runUntil([&] { return !hubPanel->strip().revealAnimating(); }));
    }
};

TEST_F(NotchHubTest, TheWingsGrowOutOfTheHousingForEachState)
{
    RecordingPanel& hub = makeHub();
    ASSERT_TRUE(hub.geometry());
    EXPECT_TRUE(hub.geometry()->atNotch());
    EXPECT_EQ(hub.presentation().notchWidth, 200);
    // The housing starts at x = (1600 - 200) / 2 = 700, so the panel runs from 588 to 1060, which
    // is 112 + 200 + 160 = 472 wide.
    EXPECT_EQ(hub.presentation().height, 32);
    // The panel spans 112 left and 160 right of the housing, whatever the wings.
    EXPECT_EQ(hub.panel().geometry(), QRect(700 - 112, 0, 200 + 272, 32));

    hub.setExpanded(true);
    EXPECT_EQ(wings(), (NotchWings{84, 48}));
    hub.setExpanded(false);

    struct Case
    {
        bool handsFree;
        bool device;
        double right;
    };
    // The last case sets both flags and gets 100 rather than 88, so a device action decides the
    // width over hands-free recording.
    for (const Case& c : {Case{false, false, 64}, Case{true, false, 88}, Case{true, true, 100}}) {
        store->sessionState().handsFreeRecording = c.handsFree;
        store->sessionState().sessionIsDeviceAction = c.device;
        hub.show();
        EXPECT_EQ(wings(), (NotchWings{0, c.right})) << c.handsFree << c.device;
        hub.hide();
        // The closing reveal has to end within each round, or it would run on into the next show.
        finishReveal();
    }
    EXPECT_EQ(wings(), (NotchWings{0, 0}));
    EXPECT_FALSE(hub.panel().isVisible());
}

TEST_F(NotchHubTest, TheToneNoticeIsEightNarrowerThanAnotherNoticeOfItsWidth)
{
    RecordingPanel& hub = makeHub();
    store->sessionState().dictationTone = DictationTone::formal;
    hub.showTone();
    ASSERT_EQ(hub.presentation().feedback, QStringLiteral("Formal"));
    const double toneNotice = NotchWings::noticeWidth(QStringLiteral("Formal"));
    // The left wing stays shut for a notice; the text opens the right wing alone.
    EXPECT_EQ(wings(), (NotchWings{0, toneNotice - 8}));

    // At the housing the tone symbol and its text sit 8 further left than away from one.
    NativeNotchStrip& strip = hub.strip();
    EXPECT_TRUE(strip.toneSymbol()->isVisibleTo(&strip));
    EXPECT_EQ(strip.toneSymbol()->geometry().x(), 12 - 8);
    EXPECT_EQ(strip.feedbackLabel()->geometry().x(), 32 - 8);
    // The label starts at 24 and is 34 narrower than the wing, which leaves 10 free at its right
    // end.
    EXPECT_EQ(strip.feedbackLabel()->geometry().width(), int(toneNotice - 8 - (42 - 8)));
    // In the panel's own coordinates the housing covers 112 to 312, so the right wing's content
    // begins at 312.
    EXPECT_EQ(strip.rightHost()->geometry().x(), 112 + 200);
}

TEST_F(NotchHubTest, TheControlsShiftLeftBesideTheHousingAndTheMaskTakesItsOutline)
{
    RecordingPanel& hub = makeHub();
    store->sessionState().handsFreeRecording = true;
    setPhase(SessionPhase::recording);
    // The waveform is let in 120 ms after the hub shows, so its place is checked from then on.
    advance(120);
    NativeNotchStrip& strip = hub.strip();
    EXPECT_EQ(strip.stopButton()->geometry().x(), 63 - 4);
    EXPECT_EQ(strip.waveform()->geometry().x(), 4 - 4);
    EXPECT_TRUE(strip.stopButton()->isVisibleTo(&strip));

    finishReveal();
    const QPainterPath outline = strip.currentPath();
    // The left wing is shut, so the outline starts at the housing, 112 into the panel, and covers
    // the housing and the 88 of a hands-free recording.
    EXPECT_EQ(outline, NotchOutline::path(QRectF(0, 0, 200 + 88, 32)).translated(112, 0));
    // The flared top corners reach the screen edge; the bottom corners are rounded off.
    EXPECT_TRUE(outline.contains(QPointF(112 + 6, 1)));
    // At 2 from the left and 4 down, the flare has already curved inwards past this point, though
    // 6 from the left at the very top is inside.
    EXPECT_FALSE(outline.contains(QPointF(112 + 2, 4)));
    EXPECT_FALSE(outline.contains(QPointF(112 + 5.5, 31.5)));
}

TEST_F(NotchHubTest, TheWingsAnimateOnlyAtTheHousingAndNotUnderLessMotion)
{
    RecordingPanel& hub = makeHub();
    hub.show();
    EXPECT_TRUE(hub.strip().revealAnimating());
    finishReveal();
    // The same wings again do not restart the reveal.
    hub.layout(true);
    EXPECT_FALSE(hub.strip().revealAnimating());
    hub.hide();
    finishReveal();

    InterfaceEnvironment::current().set(false, true, false);
    hub.show();
    EXPECT_FALSE(hub.strip().revealAnimating());
    // Less motion changes only how the wing gets there: it still ends at 64, at once.
    EXPECT_EQ(wings(), (NotchWings{0, 64}));
}

TEST_F(NotchHubTest, TheMascotPeeksOutFortyFiveSecondsIntoARecording)
{
    RecordingPanel& hub = makeHub();
    setPhase(SessionPhase::recording);
    advance(45000);
    EXPECT_FALSE(hub.presentation().mascotPeek);
    // The emblem waits hidden left of the housing, outside the revealed band.
    QLabel* emblem = hub.strip().visitingEmblem();
    const QPoint emblemMiddle = emblem->rect().center();
    EXPECT_TRUE(emblem->isVisibleTo(&hub.strip()));
    // The emblem counts as visible to Qt, so its mask is what tells whether any of it can be seen.
    EXPECT_FALSE(emblem->mask().contains(emblemMiddle));
    advance(350);
    EXPECT_TRUE(hub.presentation().mascotPeek);
    // The peek opens 34 on the left for the emblem and leaves the recording's right wing as it
    // was.
    EXPECT_EQ(wings(), (NotchWings{34, 64}));
    finishReveal();
    EXPECT_TRUE(emblem->mask().contains(emblemMiddle));
    // finishReveal has already used 500 ms, so this reaches 1799 ms after the peek was seen, and
    // the next millisecond makes the 1800 at which it has gone.
    advance(1799 - 500);
    EXPECT_TRUE(hub.presentation().mascotPeek);
    advance(1);
    EXPECT_FALSE(hub.presentation().mascotPeek);
    EXPECT_EQ(wings(), (NotchWings{0, 64}));
}

TEST_F(NotchHubTest, TheMascotStaysInWhenTheRecordingEndsFirstOrMotionIsReduced)
{
    RecordingPanel& hub = makeHub();
    setPhase(SessionPhase::recording);
    advance(30000);
    setPhase(SessionPhase::transcribing);
    // 50 seconds have now passed since the recording began, so a wait that outlived the recording
    // would have shown the mascot.
    advance(20000);
    EXPECT_FALSE(hub.presentation().mascotPeek);
    setPhase(SessionPhase::idle);

    InterfaceEnvironment::current().set(false, true, false);
    setPhase(SessionPhase::recording);
    // 46 seconds is past the 45.35 at which the mascot is out with full motion.
    advance(46000);
    EXPECT_FALSE(hub.presentation().mascotPeek);
}

TEST_F(NotchHubTest, AwayFromTheHousingNoMascotPeeks)
{
    placeAt(HubPlacement(HubPlacement::Edge{HubEdge::right, 0.5}));
    RecordingPanel& hub = makeHub();
    setPhase(SessionPhase::recording);
    advance(46000);
    EXPECT_FALSE(hub.presentation().mascotPeek);
}

TEST_F(NotchHubTest, HoveringTheHousingOpensTheHubAndADropThereStoresTheNotch)
{
    RecordingPanel& hub = makeHub();
    fake.screens->pointerAt = QPoint(800, 10);
    // The first poll finds the pointer over the housing and the second, 130 ms later, finds it
    // still there; the hub is open after that one.
    hub.trackPointer();
    advance(130);
    hub.trackPointer();
    EXPECT_TRUE(hub.presentation().expanded);
    EXPECT_EQ(wings(), (NotchWings{84, 48}));

    placeAt(HubPlacement(HubPlacement::Edge{HubEdge::left, 0.5}));
    EXPECT_FALSE(hub.geometry()->atNotch());
    // 996 up from the bottom is 1000 - 996 = 4 below the top edge, which is inside the housing's
    // 32.
    hub.drop(QPointF(800, 996)); // the hub's points run up from the screen's lower left
    const Personalization& stored = store->preferences.get();
    // The drop is stored twice, as the exact spot and as the plain placement, and both have to
    // agree.
    EXPECT_TRUE(std::holds_alternative<HubPlacement::Notch>(stored.hubPlacement().spot()));
    EXPECT_EQ(stored.placement, OverlayPlacement::notch);
    EXPECT_TRUE(hub.geometry()->atNotch());
}

// Assistive technology reaches the hub's press and its three moves through each control's actions.
TEST_F(NotchHubTest, AssistiveTechnologyPressesAndMovesTheHub)
{
    RecordingPanel& hub = makeHub();
    const QStringList moves = HubMoveActions::names();
    const QString press = QAccessibleActionInterface::pressAction();
    EXPECT_EQ(accessibleActionNames(&hub.tabView()), QStringList{press} + moves);
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(&hub.tabView());
    EXPECT_EQ(tab->role(), QAccessible::Button);
    EXPECT_EQ(tab->text(QAccessible::Name), QStringLiteral("Zindle quick access"));
    NativeNotchStrip& strip = hub.strip();
    for (NotchIcon* control : {strip.clipboardButton(), strip.fileDumpButton(), strip.micButton()})
        EXPECT_EQ(accessibleActionNames(control), QStringList{press} + moves)
            << control->accessibleName().toStdString();
    // The stop button offers the press alone, without the moves.
    EXPECT_EQ(accessibleActionNames(strip.stopButton()), QStringList{press});

    // A move asked of one control moves the whole hub, and lands at the middle of the edge (0.5)
    // on the display it came from.
    EXPECT_TRUE(doAccessibleAction(strip.fileDumpButton(), QStringLiteral("Move to right edge")));
    settle();
    const HubPlacement moved = store->preferences.get().hubPlacement();
    EXPECT_EQ(moved.spot(), HubPlacement::Spot(HubPlacement::Edge{HubEdge::right, 0.5}));
    EXPECT_EQ(moved.display(), fake.screens->list.front().id);
    EXPECT_FALSE(hub.geometry()->atNotch());

    EXPECT_TRUE(doAccessibleAction(&hub.tabView(), QStringLiteral("Move to notch")));
    settle();
    EXPECT_TRUE(hub.geometry()->atNotch());
    // An unknown action name is turned down with false instead of being taken for a press or a
    // move.
    EXPECT_FALSE(doAccessibleAction(&hub.tabView(), QStringLiteral("Move to the moon")));

    EXPECT_TRUE(doAccessibleAction(&hub.tabView(), press));
    // A press pins the hub as well as opening it, unlike hovering, which is only checked to open
    // it.
    EXPECT_TRUE(hub.pinned());
    EXPECT_TRUE(hub.presentation().expanded);
    EXPECT_TRUE(doAccessibleAction(strip.clipboardButton(), press));
    EXPECT_TRUE(hub.presentation().historyExpanded);
}

} // namespace
} // namespace zindle::testing
