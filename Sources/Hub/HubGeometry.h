#pragma once
// Where the hub sits on one screen, as rectangles: the tab (drag handle) of its place, the strip, the result panel
// and the popup beside it, the snapping of a pointer position to a place, and the liquid blob's anchor. NotchWings
// are the strip's widths to either side of the notch (or of a centre line) with their animation curve. The notch
// exists only on a screen that a self-test hands in. Values; main thread only for noticeWidth (fonts).

#include "Core/HubPlacement.h"
#include "Hub/HubRect.h"

#include <QString>

#include <optional>

namespace zindle {

struct ScreenInfo;

// Where the liquid hub meets its edge or spot: `inward` points into the screen, (0, 0) for a free spot; `solid` joins
// the screen edge itself to the shape.
struct LiquidAnchor
{
    QPointF point;
    QPointF inward;
    bool solid = true;
    bool operator==(const LiquidAnchor&) const = default;
};

struct NotchWings
{
    double left = 0;
    double right = 0;
    bool operator==(const NotchWings&) const = default;

    // One wing at `fraction` of a change from `from` to `to`: a cubic ease when shrinking, a damped spring that
    // overshoots when growing; never below 0.
    static double interpolate(double from, double to, double fraction);
    static NotchWings interpolate(NotchWings from, NotchWings to, double fraction);
    // The right wing a notice needs: its text's width in the hub's 10-pixel medium font plus room for the rest.
    static double noticeWidth(const std::optional<QString>& text);
};

struct NotchMotion
{
    NotchWings from;
    NotchWings to;
    double started = 0; // mediaTime()
};

enum class HubDragPhase { began, moved, ended };

struct HubGeometry
{
    HubRect screenFrame;
    HubRect visibleFrame;
    std::optional<double> notchRightX;
    double topInset = 0;
    HubPlacement placement;
    std::optional<double> notchLeftX;

    static HubGeometry of(const ScreenInfo& screen, const ScreenFlip& flip, const HubPlacement& placement);

    // The camera housing of a supplied notch: present when the inset is positive and the two ends are in order.
    std::optional<HubRect> notch() const;
    // The spot is the notch and the screen has one.
    bool atNotch() const;

    HubRect tabFrame() const;
    HubGeometry with(const HubPlacement::Spot& spot) const;
    HubPlacement::Spot snap(QPointF point) const;
    HubRect frame(double width, double height) const;
    HubRect lateralFrame(double left, double right) const;
    HubRect resultFrame() const;
    HubRect clipboardFrame(double left, double height) const;
    std::optional<LiquidAnchor> liquidAnchor() const;
    std::optional<HubRect> liquidHitFrame() const;
};

} // namespace zindle
