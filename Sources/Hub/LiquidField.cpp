/*
 * Computes the blob's distance at a point and turns it into an alpha mask. Each capsule and box
 * gives its own signed distance, and hubDistance melts these together in list order. renderInto
 * samples that result at the pixel centres, joins the edge line if there is one, and lays the
 * shadow under the shape. bounds gives callers the area worth rendering.
 */
#include "Hub/LiquidField.h"

#include "Kit/Shaping.h"

#include <cmath>
#include <cstring>

namespace zindle {
namespace {

using namespace Shaping;

double capsuleDistance(const LiquidCapsule& capsule, double qx, double qy)
{
    const double pax = qx - capsule.a.x();
    const double pay = qy - capsule.a.y();
    const double bax = capsule.b.x() - capsule.a.x();
    const double bay = capsule.b.y() - capsule.a.y();
    // Finds the nearest point of the segment from a to b. The floor on the divisor covers a equal
    // to b, where the capsule becomes a circle.
    const double t = clamp01((pax * bax + pay * bay) / std::max(bax * bax + bay * bay, 0.0001));
    return std::hypot(pax - bax * t, pay - bay * t) - capsule.radius;
}

double boxDistance(const LiquidBox& box, double qx, double qy)
{
    double rx = qx - box.center.x();
    double ry = qy - box.center.y();
    if (box.angle != 0) {
        const double c = std::cos(box.angle);
        const double s = std::sin(box.angle);
        const double turnedX = rx * c + ry * s;
        ry = ry * c - rx * s;
        rx = turnedX;
    }
    // The corner radius can't exceed the shorter half side. With half sides 20 and 12 and radius
    // 9, a point 25 to the right of the centre gives ex 14 and ey -3, so the distance is 14 - 9 =
    // 5; the centre itself gives -3 - 9 = -12.
    const double corner = positive(std::min({box.half.width(), box.half.height(), box.radius}));
    const double ex = std::abs(rx) - box.half.width() + corner;
    const double ey = std::abs(ry) - box.half.height() + corner;
    const double inside = std::max(ex, ey);
    return std::hypot(positive(ex), positive(ey)) + (inside < 0 ? inside : 0) - corner;
}

} // namespace

double smoothMinimum(double a, double b, double k)
{
    if (!(k > 0))
        return std::min(a, b);
    // Values at least k apart give the plain minimum. Equal values dip the most, by k / 4: two
    // zeros with k 8 give -2, which is the fillet between two shapes.
    const double h = positive(k - std::abs(a - b)) / k;
    return std::min(a, b) - k * h * h / 4;
}

double LiquidField::hubDistance(QPointF q) const
{
    // Starts so far away that an ordinary blend width on the first shape has no effect.
    double d = 1000000;
    for (const LiquidCapsule& capsule : capsules)
        d = smoothMinimum(d, capsuleDistance(capsule, q.x(), q.y()), capsule.blend);
    for (const LiquidBox& box : boxes)
        d = smoothMinimum(d, boxDistance(box, q.x(), q.y()), box.blend);
    return d;
}

std::optional<HubRect> LiquidField::bounds() const
{
    std::optional<HubRect> result;
    auto add = [&](const HubRect& rect) { result = result ? result->united(rect) : rect; };
    for (const LiquidBox& box : boxes) {
        const double side = std::max(box.half.width(), box.half.height());
        add({box.center.x() - side, box.center.y() - side, 2 * side, 2 * side});
    }
    for (const LiquidCapsule& capsule : capsules) {
        const double left = std::min(capsule.a.x(), capsule.b.x()) - capsule.radius;
        const double bottom = std::min(capsule.a.y(), capsule.b.y()) - capsule.radius;
        add({left, bottom, std::abs(capsule.a.x() - capsule.b.x()) + 2 * capsule.radius,
            std::abs(capsule.a.y() - capsule.b.y()) + 2 * capsule.radius});
    }
    if (result)
        result = result->grown(2 + edgeBlend);
    return result;
}

std::vector<std::uint8_t> LiquidField::render(int width, int height, QPointF origin, double pointsPerPixel) const
{
    if (width < 1 || height < 1)
        return std::vector<std::uint8_t>(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4, 0);
    std::vector<std::uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    renderInto(pixels.data(), width, height, origin, pointsPerPixel);
    return pixels;
}

void LiquidField::renderInto(std::uint8_t* pixels, int width, int height, QPointF origin, double ppp) const
{
    if (width < 1 || height < 1)
        return;
    std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
    if (boxes.empty() && capsules.empty())
        return;
    for (int i = 0; i < height; ++i) {
        // Row 0 is the top one while y grows upwards. With 10 rows of 0.5 points from y 0, row 0
        // samples y 4.75 and row 9 samples 0.25.
        const double y = origin.y() + (height - i - 0.5) * ppp;
        std::uint8_t* row = pixels + size_t(i) * size_t(width) * 4;
        for (int j = 0; j < width; ++j) {
            const double x = origin.x() + (j + 0.5) * ppp;
            const double shape = hubDistance({x, y});
            double d = shape;
            if (edge) {
                const double e = edge->inward.x() * (x - edge->point.x()) + edge->inward.y() * (y - edge->point.y());
                d = smoothMinimum(d, e, edgeBlend);
            }
            // The outline itself covers half a pixel; coverage runs from full to none within half
            // a pixel on either side.
            double u = clamp01(0.5 - d / ppp);
            if (shadow > 0 && u < 1) {
                // Sampling 2.5 points higher drops the shadow by as much. The factor 1 - u keeps
                // it beneath the shape, so the sum stays within 1.
                const double t = clamp01((hubDistance({x, y + 2.5}) + 3) / 12);
                u += shadow * 0.22 * (1 - smooth(t)) * (1 - u);
            }
            row[size_t(j) * 4 + 3] = std::uint8_t(std::clamp(std::round(u * 255), 0.0, 255.0));
        }
    }
}

} // namespace zindle
