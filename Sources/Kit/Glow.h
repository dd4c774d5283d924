#pragma once
// Qt paints no blurred shadows. These two helpers stand in: a soft glow around a small rounded shape, drawn as a
// radial falloff (cheap enough for every lit pixel of a frame), and a true blur of an image for the few larger
// shadows that are drawn once. Main thread, or any thread for the image blur.

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace zindle::Glow {

// A glow of `colour` around `rect`, fading out over `blur` logical pixels, as a blurred shadow of it would.
void softRect(QPainter& painter, const QRectF& rect, double blur, const QColor& colour);
// `image` blurred by about `radius` pixels (three box passes, close to a Gaussian of that radius).
QImage blurred(const QImage& image, int radius);

} // namespace zindle::Glow
