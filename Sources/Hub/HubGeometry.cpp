/*
 * Computes the hub's rectangles for one screen from its full frame, its visible frame and the
 * placement. Coordinates have y pointing up, so a rectangle's y is its bottom edge and "below"
 * means a smaller y. tabFrame() is the base: frame() places the strip against it, and the result
 * panel and popup are placed against the strip and tab together, or against the notch housing when
 * the hub sits there. snap() goes the other way, from a pointer position to a placement.
 */
#include "Hub/HubGeometry.h"

#include "Platform/Screens.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>

namespace zindle {
namespace {

// NaN and infinities become the middle, 0.5, so a stored fraction is a number from 0 to 1.
double finiteFraction(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
}

} // namespace

double NotchWings::interpolate(double a, double b, double t)
{
    // Written as a negation so that a NaN fraction also returns the start value.
    if (!(t >= 0))
        return a;
    // The spring has not settled exactly at 1, so the end value is returned outright.
    if (t >= 1)
        return b;
    // Shrinking from 100 to 0 is at 12.5 halfway, as 1 - 0.5^3 = 0.875. Growing from 0 to 100
    // peaks near 110 at t = pi / 11, about 0.29, and then swings back towards 100.
    const double d =
        a > b ? 1 - std::pow(1 - t, 3) : 1 - std::exp(-8 * t) * (std::cos(11 * t) + (8.0 / 11) * std::sin(11 * t));
    return std::max(0.0, a + (b - a) * d);
}

// Each wing picks its own curve, so one can spring open while the other eases shut.
NotchWings NotchWings::interpolate(NotchWings from, NotchWings to, double fraction)
{
    return {interpolate(from.left, to.left, fraction), interpolate(from.right, to.right, fraction)};
}

double NotchWings::noticeWidth(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return 68;
    QFont font = QGuiApplication::font();
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    // A text 40.3 pixels wide gives 41 + 54 = 95; one of 14 pixels or less stays at 68.
    return std::max(68.0, std::ceil(QFontMetricsF(font).horizontalAdvance(*text)) + 54);
}

HubGeometry HubGeometry::of(const ScreenInfo& screen, const ScreenFlip& flip, const HubPlacement& placement)
{
    HubGeometry geometry;
    geometry.screenFrame = flip.up(QRectF(screen.geometry));
    geometry.visibleFrame = flip.up(QRectF(screen.available));
    geometry.placement = placement;
    // An empty notch leaves topInset at 0 and both ends unset, which notch() reports as no notch.
    if (screen.notch && screen.notch->width() > 0 && screen.notch->height() > 0) {
        geometry.topInset = screen.notch->height();
        geometry.notchLeftX = screen.notch->x();
        geometry.notchRightX = screen.notch->x() + screen.notch->width();
    }
    return geometry;
}

std::optional<HubRect> HubGeometry::notch() const
{
    if (!(topInset > 0) || !notchLeftX || !notchRightX || !(*notchLeftX < *notchRightX))
        return std::nullopt;
    return HubRect{*notchLeftX, screenFrame.maxY() - topInset, *notchRightX - *notchLeftX, topInset};
}

bool HubGeometry::atNotch() const
{
    return std::holds_alternative<HubPlacement::Notch>(placement.spot()) && notch().has_value();
}

HubRect HubGeometry::tabFrame() const
{
    const HubRect& v = visibleFrame;
    const HubPlacement::Spot& spot = placement.spot();
    if (const auto* free = std::get_if<HubPlacement::Free>(&spot)) {
        // The upper limits are the tab's 44 by 16 plus the margin of 6, hence 50 and 22. On a
        // visible frame starting at 0 and 1000 wide, a fraction of 0.01 gives 10 - 22 = -12, which
        // is moved to 6.
        return {clampLowerWins(v.minX() + free->x * v.width - 22, v.minX() + 6, v.maxX() - 50),
            clampLowerWins(v.minY() + free->y * v.height - 8, v.minY() + 6, v.maxY() - 22), 44, 16};
    }
    if (const auto* edge = std::get_if<HubPlacement::Edge>(&spot)) {
        const double across = clampLowerWins(v.minX() + edge->fraction * v.width - 22, v.minX() + 6, v.maxX() - 50);
        const double along = clampLowerWins(v.minY() + edge->fraction * v.height - 22, v.minY() + 6, v.maxY() - 50);
        switch (edge->edge) {
        case HubEdge::top:
            return {across, v.maxY() - 10, 44, 10};
        case HubEdge::bottom:
            return {across, v.minY(), 44, 10};
        case HubEdge::left:
            return {v.minX(), along, 10, 44};
        case HubEdge::right:
            return {v.maxX() - 10, along, 10, 44};
        }
    }
    // Reached for the notch spot. Without a housing the tab hangs at the top centre of the screen,
    // under whatever the visible frame leaves out.
    if (const auto housing = notch())
        return *housing;
    return {screenFrame.midX() - 22, v.maxY() - 10, 44, 10};
}

HubGeometry HubGeometry::with(const HubPlacement::Spot& spot) const
{
    HubGeometry copy = *this;
    copy.placement = HubPlacement(spot, placement.display());
    return copy;
}

HubPlacement::Spot HubGeometry::snap(QPointF p) const
{
    // The notch is tested first, so within 80 of the housing it wins over the top edge. dx and dy
    // are 0 while the pointer is inside the housing's span.
    if (const auto housing = notch()) {
        const double dx = std::max({housing->minX() - p.x(), 0.0, p.x() - housing->maxX()});
        const double dy = std::max({housing->minY() - p.y(), 0.0, p.y() - housing->maxY()});
        if (std::hypot(dx, dy) <= 80)
            return HubPlacement::Notch{};
    }
    const HubRect& v = visibleFrame;
    const double y = clampUpperWins(p.y(), v.minY(), v.maxY());
    const double x = clampUpperWins(p.x(), v.minX(), v.maxX());
    const double fx = v.width > 0 ? (x - v.minX()) / v.width : 0.5;
    const double fy = v.height > 0 ? (y - v.minY()) / v.height : 0.5;
    const double distances[] = {x - v.minX(), v.maxX() - x, y - v.minY(), v.maxY() - y};
    const HubEdge edges[] = {HubEdge::left, HubEdge::right, HubEdge::bottom, HubEdge::top};
    int nearest = 0;
    for (int i = 1; i < 4; ++i) {
        // The strict comparison lets the earlier edge win a tie: a point 20 from both left and
        // bottom snaps to the left. In a 1000 by 800 frame at the origin, (30, 600) becomes the
        // left edge at fraction 0.75.
        if (distances[i] < distances[nearest])
            nearest = i;
    }
    if (distances[nearest] <= 48) {
        const HubEdge edge = edges[nearest];
        return HubPlacement::Edge{edge, finiteFraction(isVertical(edge) ? fy : fx)};
    }
    return HubPlacement::Free{finiteFraction(fx), finiteFraction(fy)};
}

HubRect HubGeometry::frame(double w, double h) const
{
    const HubRect& v = visibleFrame;
    const HubRect t = tabFrame();
    double x = t.midX() - w / 2;
    double y = 0;
    const HubPlacement::Spot& spot = placement.spot();
    if (const auto* edge = std::get_if<HubPlacement::Edge>(&spot)) {
        switch (edge->edge) {
        case HubEdge::left:
            x = v.minX() + 6;
            y = t.midY() - h / 2;
            break;
        case HubEdge::right:
            x = v.maxX() - w - 6;
            y = t.midY() - h / 2;
            break;
        case HubEdge::bottom:
            y = v.minY() + 24;
            break;
        case HubEdge::top:
            y = v.maxY() - 24 - h;
            break;
        }
    } else if (std::holds_alternative<HubPlacement::Free>(spot)) {
        // The strip goes to the side with more room. In a frame 800 high from 0, a tab at y 192 to
        // 208 lies in the lower half, so the strip starts at 214, above it.
        y = t.midY() < v.midY() ? t.maxY() + 6 : t.minY() - h - 6;
    } else {
        x = screenFrame.midX() - w / 2;
        y = v.maxY() - h;
    }
    x = clampUpperWins(x, v.minX() + 6, v.maxX() - w - 6);
    // No margin at the top, unlike the other sides, because the notch spot puts the strip flush
    // with the visible top.
    y = clampLowerWins(y, v.minY() + 6, v.maxY() - h);
    return {x, y, w, h};
}

HubRect HubGeometry::lateralFrame(double left, double right) const
{
    left = std::max(left, 0.0);
    right = std::max(right, 0.0);
    if (atNotch()) {
        // atNotch() already requires a housing, so the dereference holds. A housing at x 400 and
        // 200 wide with wings of 30 and 68 gives x 370 and width 298.
        const HubRect housing = *notch();
        return {housing.minX() - left, housing.minY(), housing.width + left + right, housing.height};
    }
    return frame(std::max(left + right, 28.0), 32);
}

namespace {

// True puts a panel below its anchor. The top edge and notch force below and the bottom edge
// above; the other spots go by the half of the screen the anchor is in, with the exact middle
// counting as below.
bool belowForCentre(const HubPlacement::Spot& spot, double anchorMidY, double visibleMidY)
{
    if (const auto* edge = std::get_if<HubPlacement::Edge>(&spot)) {
        if (edge->edge == HubEdge::top)
            return true;
        if (edge->edge == HubEdge::bottom)
            return false;
    }
    if (std::holds_alternative<HubPlacement::Notch>(spot))
        return true;
    return anchorMidY >= visibleMidY;
}

} // namespace

HubRect HubGeometry::resultFrame() const
{
    const HubRect& v = visibleFrame;
    // The smallest strip joined with the tab, so the panel clears both. With the anchor's bottom
    // at 868, a panel below starts at 868 - 6 - 92 = 770.
    const HubRect a = atNotch() ? *notch() : frame(28, 32).united(tabFrame());
    double x = a.midX() - 124;
    const double y = belowForCentre(placement.spot(), a.midY(), v.midY()) ? a.minY() - 6 - 92 : a.maxY() + 6;
    if (const auto* edge = std::get_if<HubPlacement::Edge>(&placement.spot())) {
        if (edge->edge == HubEdge::left)
            x = a.minX();
        else if (edge->edge == HubEdge::right)
            x = a.maxX() - 248;
    }
    return {clampUpperWins(x, v.minX() + 8, v.maxX() - 256), clampUpperWins(y, v.minY() + 8, v.maxY() - 100), 248, 92};
}

HubRect HubGeometry::clipboardFrame(double left, double h) const
{
    const HubRect& v = visibleFrame;
    if (atNotch()) {
        const HubRect housing = *notch();
        return {clampUpperWins(housing.minX() - left, v.minX() + 6, v.maxX() - 254),
            std::max(housing.minY() - h - 5, v.minY() + 6), 248, h};
    }
    const HubRect s = frame(std::max(left + 48, 28.0), 32);
    const HubRect u = s.united(tabFrame());
    const double y = belowForCentre(placement.spot(), u.midY(), v.midY()) ? u.minY() - 5 - h : u.maxY() + 5;
    // The popup lines up with the strip's left edge, but its vertical gap is measured from strip
    // and tab together. 254 is its width of 248 plus the margin of 6.
    return {clampUpperWins(s.minX(), v.minX() + 6, v.maxX() - 254), clampUpperWins(y, v.minY() + 6, v.maxY() - h - 6),
        248, h};
}

std::optional<LiquidAnchor> HubGeometry::liquidAnchor() const
{
    const HubRect t = tabFrame();
    const HubPlacement::Spot& spot = placement.spot();
    if (std::holds_alternative<HubPlacement::Free>(spot))
        return LiquidAnchor{{t.midX(), t.midY()}, {0, 0}, true};
    if (const auto* edge = std::get_if<HubPlacement::Edge>(&spot)) {
        switch (edge->edge) {
        case HubEdge::top:
            return LiquidAnchor{{t.midX(), screenFrame.maxY()}, {0, -1}, true};
        case HubEdge::bottom:
            return LiquidAnchor{{t.midX(), visibleFrame.minY()}, {0, 1}, true};
        case HubEdge::left:
            return LiquidAnchor{{screenFrame.minX(), t.midY()}, {1, 0}, true};
        case HubEdge::right:
            return LiquidAnchor{{screenFrame.maxX(), t.midY()}, {-1, 0}, true};
        }
    }
    // At a real housing there is no anchor, and liquidHitFrame() then returns nothing either.
    if (notch())
        return std::nullopt;
    return LiquidAnchor{{screenFrame.midX(), screenFrame.maxY()}, {0, -1}, true};
}

std::optional<HubRect> HubGeometry::liquidHitFrame() const
{
    const auto anchor = liquidAnchor();
    if (!anchor)
        return std::nullopt;
    const double x = anchor->point.x();
    const double y = anchor->point.y();
    HubRect hit;
    // The area reaches 18 into the screen from the edge and 52 along it: at a right edge of x 1000
    // it covers 982 to 1000. A free spot, with inward (0, 0), gets 48 by 28 around its centre.
    if (anchor->inward.x() != 0)
        hit = {anchor->inward.x() > 0 ? x : x - 18, y - 26, 18, 52};
    else if (anchor->inward.y() != 0)
        hit = {x - 26, anchor->inward.y() > 0 ? y : y - 18, 52, 18};
    else
        hit = {x - 24, y - 14, 48, 28};
    // Near a corner the 52 can run past the screen, so the excess is cut off.
    return hit.intersected(screenFrame);
}

} // namespace zindle
