#pragma once
// Rectangles of the hub's geometry, in doubles with y up from the primary screen's lower left, as the hub's rules are
// written; they are flipped only where a window is placed, the pointer is read or a view paints. A missing rectangle
// (the bounds of nothing) is an empty optional, never a zero rectangle. Values; any thread.

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zindle {

struct HubRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }

    bool contains(QPointF p) const { return p.x() >= minX() && p.x() < maxX() && p.y() >= minY() && p.y() < maxY(); }
    HubRect united(const HubRect& other) const
    {
        const double left = std::min(minX(), other.minX());
        const double bottom = std::min(minY(), other.minY());
        return {left, bottom, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - bottom};
    }
    // Empty rectangles meet nothing.
    std::optional<HubRect> intersected(const HubRect& other) const
    {
        const double left = std::max(minX(), other.minX());
        const double bottom = std::max(minY(), other.minY());
        const double right = std::min(maxX(), other.maxX());
        const double top = std::min(maxY(), other.maxY());
        if (right < left || top < bottom)
            return std::nullopt;
        return HubRect{left, bottom, right - left, top - bottom};
    }
    HubRect grown(double by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
    bool operator==(const HubRect&) const = default;
};

// Raised to `low`, then lowered to `high`: the upper bound wins an empty range.
inline double clampUpperWins(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

// Lowered to `high`, then raised to `low`: the lower bound wins an empty range.
inline double clampLowerWins(double value, double low, double high)
{
    return std::max(std::min(value, high), low);
}

// Converts between Qt's screen coordinates (y down from the top of the virtual desktop) and the hub's (y up from the
// bottom of the primary screen, whose top edge in Qt coordinates is `primaryTop` and height `primaryHeight`).
struct ScreenFlip
{
    double primaryBottom = 0; // Qt y of the primary screen's lower edge

    HubRect up(const QRectF& rect) const
    {
        return {rect.x(), primaryBottom - (rect.y() + rect.height()), rect.width(), rect.height()};
    }
    QRectF down(const HubRect& rect) const { return {rect.x, primaryBottom - rect.maxY(), rect.width, rect.height}; }
    QPointF up(QPointF point) const { return {point.x(), primaryBottom - point.y()}; }
};

} // namespace zindle
