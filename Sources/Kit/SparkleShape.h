#pragma once
// The brand's sparkle: a four-pointed star with deeply concave sides, its points at the middles of a rectangle's
// edges. The wordmark, the sparkle burst and the keycap hero draw it. Any thread.

#include <QPainterPath>
#include <QRectF>

namespace zindle::SparkleShape {

QPainterPath path(const QRectF& rect);

} // namespace zindle::SparkleShape
