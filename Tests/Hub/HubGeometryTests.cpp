/*
 * Checks where the hub's parts land on a screen of 1600 by 1000, worked out as plain numbers
 * without any window. Coordinates run upwards from the bottom left, so the top of the screen is y
 * = 1000 and the usable area ends at 970. A placement and a screen go into HubGeometry, which
 * derives the frames of the tab, strip, result and popup from them; snap goes the other way, from
 * a dropped point to a placement. NotchWings supplies the widths during an animation.
 */
#include "Hub/HubGeometry.h"

#include "Platform/Screens.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zindle {
namespace {

using Spot = HubPlacement::Spot;

// Leaves the notch fields at their defaults unless asked, so a Notch placement can also be tried
// on a screen without a housing.
HubGeometry screenWith(Spot spot, bool notch = false)
{
    HubGeometry geometry;
    geometry.screenFrame = {0, 0, 1600, 1000};
    geometry.visibleFrame = {0, 0, 1600, 970};
    geometry.placement = HubPlacement(spot);
    if (notch) {
        geometry.topInset = 32;
        geometry.notchLeftX = 700;
        geometry.notchRightX = 900;
    }
    return geometry;
}

TEST(HubGeometry, SnapsToTheNotchTheNearestEdgeOrAFreeSpot)
{
    const HubGeometry notched = screenWith(HubPlacement::Notch{}, true);
    EXPECT_TRUE(std::holds_alternative<HubPlacement::Notch>(notched.snap({800, 990})));
    // The notch's lower side is at 1000 - 32 = 968 and it catches points down to 80 below that:
    // 888 still snaps, 887.5 does not.
    EXPECT_TRUE(std::holds_alternative<HubPlacement::Notch>(notched.snap({800, 968 - 80})));
    EXPECT_FALSE(std::holds_alternative<HubPlacement::Notch>(notched.snap({800, 968 - 80.5})));
    const HubGeometry plain = screenWith(HubPlacement::Notch{});
    EXPECT_FALSE(std::holds_alternative<HubPlacement::Notch>(plain.snap({800, 990})));

    // An edge catches points up to 48 away, and the fraction counts from the bottom of the usable
    // area.
    const auto left = std::get<HubPlacement::Edge>(plain.snap({48, 500}));
    EXPECT_EQ(left.edge, HubEdge::left);
    EXPECT_NEAR(left.fraction, 500.0 / 970, 1e-9);
    EXPECT_TRUE(std::holds_alternative<HubPlacement::Free>(plain.snap({48.5, 500})));
    EXPECT_EQ(std::get<HubPlacement::Edge>(plain.snap({20, 20})).edge, HubEdge::left); // tie: left wins

    // The point is first moved into the usable area, to (0, 970). That corner touches both left
    // and top, and left wins again.
    const auto clamped = std::get<HubPlacement::Edge>(plain.snap({-300, 2000}));
    EXPECT_EQ(clamped.edge, HubEdge::left);
    EXPECT_EQ(clamped.fraction, 1);

    HubGeometry flat = plain;
    flat.visibleFrame = {100, 0, 0, 970};
    const auto free = flat.snap({500, 500});
    EXPECT_EQ(std::get<HubPlacement::Edge>(free).fraction, 500.0 / 970); // x collapses onto the edge
}

TEST(HubGeometry, PlacesTheTabForEachSpot)
{
    // A free tab is 44 by 16 and keeps 6 from the sides; at an edge it is 10 thick and touches it.
    // For the top, x = 800 - 22 = 778 and y = 970 - 10 = 960.
    EXPECT_EQ(screenWith(HubPlacement::Free{0, 0}).tabFrame(), (HubRect{6, 6, 44, 16}));
    EXPECT_EQ(screenWith(HubPlacement::Edge{HubEdge::top, 0.5}).tabFrame(), (HubRect{778, 960, 44, 10}));
    EXPECT_EQ(screenWith(HubPlacement::Edge{HubEdge::right, 0}).tabFrame(), (HubRect{1590, 6, 10, 44}));
    // Without a housing the Notch placement gives the same tab as the middle of the top edge; with
    // one, the tab covers the housing.
    EXPECT_EQ(screenWith(HubPlacement::Notch{}).tabFrame(), (HubRect{778, 960, 44, 10}));
    EXPECT_EQ(screenWith(HubPlacement::Notch{}, true).tabFrame(), (HubRect{700, 968, 200, 32}));

    // An empty range: the lower bound wins in the tab's clamps.
    HubGeometry tiny = screenWith(HubPlacement::Free{1, 1});
    // The highest x would be 30 - 44 - 6 = -20, below the lowest, 6.
    tiny.visibleFrame = {0, 0, 30, 20};
    EXPECT_EQ(tiny.tabFrame().x, 6);
    EXPECT_EQ(tiny.tabFrame().y, 6);
}

TEST(HubGeometry, FramesTheStripResultAndPopupBesideTheTab)
{
    const HubGeometry bottom = screenWith(HubPlacement::Edge{HubEdge::bottom, 0.5});
    EXPECT_EQ(bottom.frame(100, 32), (HubRect{750, 24, 100, 32}));
    EXPECT_EQ(bottom.lateralFrame(-5, 10), (HubRect{786, 24, 28, 32}));
    const HubRect result = bottom.resultFrame();
    EXPECT_EQ(result.width, 248);
    EXPECT_EQ(result.height, 92);
    EXPECT_NEAR(result.midX(), 800, 1e-9);
    EXPECT_GT(result.minY(), 24); // above the strip at the bottom edge

    const HubGeometry notched = screenWith(HubPlacement::Notch{}, true);
    // The wings extend the housing to both sides: it starts at 700 - 84 = 616 and is 84 + 200 + 48
    // = 332 wide.
    EXPECT_EQ(notched.lateralFrame(84, 48), (HubRect{616, 968, 332, 32}));
    // The result is centred under the housing with a gap of 6, while the popup lines up with the
    // left wing's outer side with a gap of 5.
    EXPECT_EQ(notched.resultFrame(), (HubRect{676, 968 - 6 - 92, 248, 92}));
    EXPECT_EQ(notched.clipboardFrame(84, 188), (HubRect{616, 968 - 188 - 5, 248, 188}));

    const HubGeometry right = screenWith(HubPlacement::Edge{HubEdge::right, 0.5});
    EXPECT_EQ(right.resultFrame().x, 1600 - 256);
    const HubRect popup = screenWith(HubPlacement::Edge{HubEdge::top, 0.5}).clipboardFrame(84, 188);
    EXPECT_LT(popup.maxY(), 960);
}

TEST(HubGeometry, AnchorsTheLiquidHubAtItsEdge)
{
    const auto top = screenWith(HubPlacement::Edge{HubEdge::top, 0.5}).liquidAnchor();
    ASSERT_TRUE(top);
    // The anchor is on the true screen edge, 1000, and not on the usable area's 970; inward points
    // down into the screen.
    EXPECT_EQ(top->point, QPointF(800, 1000));
    EXPECT_EQ(top->inward, QPointF(0, -1));
    const auto bottom = screenWith(HubPlacement::Edge{HubEdge::bottom, 0.5}).liquidAnchor();
    EXPECT_EQ(bottom->point, QPointF(800, 0));
    EXPECT_FALSE(screenWith(HubPlacement::Notch{}, true).liquidAnchor());
    EXPECT_EQ(screenWith(HubPlacement::Notch{}).liquidAnchor()->point, QPointF(800, 1000));

    // The hit area is 52 long and 18 deep. Its middle along the edge comes from the usable height,
    // 970 / 2 = 485.
    EXPECT_EQ(*screenWith(HubPlacement::Edge{HubEdge::left, 0.5}).liquidHitFrame(), (HubRect{0, 485 - 26, 18, 52}));
    EXPECT_EQ(*screenWith(HubPlacement::Edge{HubEdge::top, 0.5}).liquidHitFrame(), (HubRect{774, 982, 52, 18}));
    EXPECT_FALSE(screenWith(HubPlacement::Notch{}, true).liquidHitFrame());
}

TEST(HubGeometry, BuildsFromAScreenInQtCoordinates)
{
    // Qt counts y downwards, so the flip turns a rectangle's top into its bottom: the usable area
    // gives 1000 - 30 - 970 = 0 and the notch 1000 - 0 - 32 = 968.
    ScreenInfo screen{QStringLiteral("DP-1"), QRect(0, 0, 1600, 1000), QRect(0, 30, 1600, 970), 1,
        QRect(700, 0, 200, 32), true, Screens::idOfName(QStringLiteral("DP-1"))};
    const HubGeometry geometry = HubGeometry::of(screen, ScreenFlip{1000}, HubPlacement());
    EXPECT_EQ(geometry.visibleFrame, (HubRect{0, 0, 1600, 970}));
    ASSERT_TRUE(geometry.notch());
    EXPECT_EQ(*geometry.notch(), (HubRect{700, 968, 200, 32}));
    EXPECT_TRUE(geometry.atNotch());
    EXPECT_EQ(Screens::idOfName(QStringLiteral("DP-1")), Screens::idOfName(QStringLiteral("DP-1")));
    EXPECT_NE(Screens::idOfName(QStringLiteral("DP-1")), Screens::idOfName(QStringLiteral("DP-2")));
}

TEST(NotchWings, EasesInWhenShrinkingAndOvershootsWhenGrowing)
{
    EXPECT_EQ(NotchWings::interpolate(10, 50, -0.1), 10);
    EXPECT_EQ(NotchWings::interpolate(10, 50, std::nan("")), 10);
    EXPECT_EQ(NotchWings::interpolate(10, 50, 1), 50);
    // Halfway through the time a shrinking wing has covered 0.875 of the way, from 50 to 15.
    EXPECT_NEAR(NotchWings::interpolate(50, 10, 0.5), 50 - 40 * (1 - 0.125), 1e-9);
    // A growing wing passes its target before it settles, so the peak is sought over the whole
    // run; a width in between can exceed the final one.
    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, NotchWings::interpolate(0, 100, i / 100.0));
    EXPECT_GT(peak, 100);
    // A wing that shrinks to nothing must not get a negative width on the way.
    EXPECT_GE(NotchWings::interpolate(5, 0, 0.3), 0);
    EXPECT_EQ(NotchWings::noticeWidth(std::nullopt), 68);
    EXPECT_EQ(NotchWings::noticeWidth(QString()), 68);
    EXPECT_GT(NotchWings::noticeWidth(QStringLiteral("A much longer notice than the minimum")), 68);
}

} // namespace
} // namespace zindle
