#include "Kit/SparkleShape.h"

namespace zindle::SparkleShape {

QPainterPath path(const QRectF& rect)
{
    // The control points sit close to the centre (a fifth of the half sizes), which pulls the sides deep inwards.
    constexpr double k = 0.2;
    const double cx = rect.center().x();
    const double cy = rect.center().y();
    const double rx = rect.width() / 2;
    const double ry = rect.height() / 2;
    QPainterPath sparkle;
    sparkle.moveTo(cx, cy - ry);
    sparkle.quadTo(cx + k * rx, cy - k * ry, cx + rx, cy);
    sparkle.quadTo(cx + k * rx, cy + k * ry, cx, cy + ry);
    sparkle.quadTo(cx - k * rx, cy + k * ry, cx - rx, cy);
    sparkle.quadTo(cx - k * rx, cy - k * ry, cx, cy - ry);
    sparkle.closeSubpath();
    return sparkle;
}

} // namespace zindle::SparkleShape
