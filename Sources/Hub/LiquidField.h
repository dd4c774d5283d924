#pragma once
// The liquid hub's blob as a signed-distance shape: rounded boxes and capsules melted together by smooth unions,
// optionally joined to the screen edge it grows from, with its bounds and an anti-aliased alpha mask with a soft drop
// shadow. Screen points, y up. A plain value; any thread.

#include "Hub/HubRect.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zindle {

struct LiquidBox
{
    QPointF center;
    QSizeF half;
    double radius = 0;
    double angle = 0;
    double blend = 0; // the smooth union's width with what came before; 0 or less is a hard union
    bool operator==(const LiquidBox&) const = default;
};

struct LiquidCapsule
{
    QPointF a;
    QPointF b;
    double radius = 0;
    double blend = 0;
    bool operator==(const LiquidCapsule&) const = default;
};

struct LiquidEdge
{
    QPointF point;
    QPointF inward; // unit; beyond the line counts as inside
    bool operator==(const LiquidEdge&) const = default;
};

struct LiquidField
{
    std::vector<LiquidBox> boxes;
    std::vector<LiquidCapsule> capsules;
    std::optional<LiquidEdge> edge;
    double edgeBlend = 0;
    double shadow = 0; // 0...1

    bool operator==(const LiquidField&) const = default;

    // Negative inside; capsules first, then boxes, each blended with everything before it. The edge is left out.
    double hubDistance(QPointF point) const;
    // Around the boxes and capsules, grown by 2 + edgeBlend; none without either.
    std::optional<HubRect> bounds() const;
    // width × height RGBA bytes, premultiplied, black with the shape's coverage as alpha, rows from the top, for the
    // pixel grid whose lower-left corner is `origin` and whose pixels are `pointsPerPixel` wide.
    std::vector<std::uint8_t> render(int width, int height, QPointF origin, double pointsPerPixel) const;
    void renderInto(std::uint8_t* pixels, int width, int height, QPointF origin, double pointsPerPixel) const;
};

// The quadratic smooth minimum.
double smoothMinimum(double a, double b, double k);

} // namespace zindle
