/*
 * Imitates blurred shadows in two ways. softRect() paints one radial gradient through the caller's
 * painter and restores its state afterwards; blurred() averages pixels in repeated box passes on
 * its own copy, so the image passed in stays as it was.
 */
#include "Kit/Glow.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <vector>

namespace zindle::Glow {

void softRect(QPainter& painter, const QRectF& rect, double blur, const QColor& colour)
{
    // Written as a negation so that a blur that is not a number is turned away too.
    if (!(blur > 0.05) || colour.alpha() == 0)
        return;
    const double half = std::max(rect.width(), rect.height()) / 2;
    // The glow is a circle around the rectangle's longer side. A 4 × 4 rectangle with blur 6 has
    // half 2 and reach 8, so the colour falls to 55 % of its alpha at 2 / 8 = 0.25 and to nothing
    // at the rim.
    const double reach = half + blur;
    QRadialGradient gradient(rect.center(), reach);
    QColor inner = colour;
    QColor edge = colour;
    edge.setAlphaF(colour.alphaF() * 0.55f);
    QColor outer = colour;
    outer.setAlpha(0);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(half / reach, edge);
    gradient.setColorAt(1, outer);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(rect.center(), reach, reach);
    painter.restore();
}

namespace {

// One horizontal box pass over premultiplied ARGB rows, written transposed so that two calls blur both axes.
void boxPassTransposed(const QImage& source, QImage& target, int radius)
{
    const int width = source.width();
    const int height = source.height();
    const int span = 2 * radius + 1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int x, int sign) {
            // Positions beyond the row repeat its end pixel, so the divisor stays the same at the
            // edges.
            const QRgb pixel = row[std::clamp(x, 0, width - 1)];
            sum[0] += sign * qAlpha(pixel);
            sum[1] += sign * qRed(pixel);
            sum[2] += sign * qGreen(pixel);
            sum[3] += sign * qBlue(pixel);
        };
        for (int x = -radius; x <= radius; ++x)
            add(x, 1);
        for (int x = 0; x < width; ++x) {
            auto* out = reinterpret_cast<QRgb*>(target.scanLine(x));
            out[y] = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
            // Slides the window one pixel on without summing it afresh: with radius 1 it covers -1
            // to 1 at x = 0, then gains 2 and loses -1.
            add(x + radius + 1, 1);
            add(x - radius, -1);
        }
    }
}

} // namespace

QImage blurred(const QImage& image, int radius)
{
    QImage current = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1 || current.isNull())
        return current;
    // The three rounds add up, so a single box is about half as wide: radius 6 gives 3, a window
    // of 7 pixels.
    const int box = std::max(1, radius / 2);
    QImage transposed(current.height(), current.width(), QImage::Format_ARGB32_Premultiplied);
    for (int pass = 0; pass < 3; ++pass) {
        // The first call blurs along the rows and turns the image on its side; the second does the
        // same to the columns and turns it back. That is why the buffer has width and height
        // swapped.
        boxPassTransposed(current, transposed, box);
        boxPassTransposed(transposed, current, box);
    }
    return current;
}

} // namespace zindle::Glow
