/*
 * Draws the mark from fixed coordinates and makes the images out of that one drawing. bitmap()
 * fits drawGlyph() to a pixel size, over drawTile() if asked; menuIcon() recolours such a bitmap,
 * and emblem() falls back to one when the resource does not load. A changed coordinate in
 * drawGlyph() therefore shows in each image drawn here. BrandEmblem only scales the shared emblem
 * into its widget.
 */
#include "Kit/BrandMark.h"

#include "Kit/Glow.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zindle::BrandMark {

QColor colour()
{
    return QColor(108, 167, 80);
}

// The painter comes back with its pen, brush and antialiasing changed; only the sparkle group's
// opacity and pen are restored. A caller that needs its own settings has to save them first.
void drawGlyph(QPainter& painter, double eyeOpenness)
{
    const QColor green = colour();
    QPen pen(green, 1.6);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(2, 9, 15, 14), 4, 4);

    // The Z, inside x 6...14 and y 12...20.
    QPainterPath letter;
    letter.moveTo(6.4, 12);
    letter.lineTo(13.6, 12);
    letter.lineTo(13.6, 13.5);
    letter.lineTo(8.4, 18.5);
    letter.lineTo(13.8, 18.5);
    letter.lineTo(13.8, 20);
    letter.lineTo(6.2, 20);
    letter.lineTo(6.2, 18.5);
    letter.lineTo(11.4, 13.5);
    letter.lineTo(6.4, 13.5);
    letter.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawPath(letter);

    painter.save();
    // Multiplies the painter's own opacity, so an outer fade is kept. An openness of 1 gives 1,
    // 0.5 gives 0.825 and 0 gives 0.65, so the group dims but does not vanish.
    painter.setOpacity(painter.opacity() * (0.65 + 0.35 * eyeOpenness));
    QPainterPath sparkle;
    sparkle.moveTo(19, 3);
    // Tips lie 4 units from the centre (19, 7) and alternate with inner corners 1.3 away in x and
    // y.
    for (const QPointF point : {QPointF(20.3, 5.7), QPointF(23, 7), QPointF(20.3, 8.3), QPointF(19, 11),
             QPointF(17.7, 8.3), QPointF(15, 7), QPointF(17.7, 5.7)})
        sparkle.lineTo(point);
    sparkle.closeSubpath();
    painter.drawPath(sparkle);
    QPen rays(green, 1.6);
    rays.setCapStyle(Qt::RoundCap);
    painter.setPen(rays);
    painter.drawLine(QPointF(12, 3), QPointF(13, 5.5));
    painter.drawLine(QPointF(21, 13), QPointF(23, 12));
    painter.restore();
}

namespace {

void drawTile(QPainter& painter, double s)
{
    // The margin leaves room for the blurred shadow. At 256 pixels it is 16.64, the tile 222.72
    // wide and its radius 51.2.
    const QRectF tile(0.065 * s, 0.065 * s, s - 0.13 * s, s - 0.13 * s);
    const double radius = 0.2 * s;
    QPainterPath path;
    path.addRoundedRect(tile, radius, radius);

    // The shadow: the tile's own shape, blurred, a little lower.
    QImage shadow(int(s), int(s), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    shadow.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is read for the blur.
        QPainter shape(&shadow);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.translate(0, 0.015 * s);
        shape.fillPath(path, QColor(0, 0, 0, int(0.28 * 255)));
    }
    painter.drawImage(0, 0, Glow::blurred(shadow, int(std::lround(0.02 * s))));

    painter.fillPath(path, Qt::black);
    // A gradient at 70 degrees, from light grey at its start to near black.
    const QPointF centre = tile.center();
    const double angle = 70 * M_PI / 180;
    // The sine is negated because y runs down, so the light end lies below the centre and the dark
    // end above it.
    const QPointF reach(std::cos(angle) * tile.width() / 2, -std::sin(angle) * tile.height() / 2);
    QLinearGradient gradient(centre - reach, centre + reach);
    gradient.setColorAt(0, QColor::fromRgbF(0.18f, 0.18f, 0.18f));
    gradient.setColorAt(1, QColor::fromRgbF(0.055f, 0.055f, 0.055f));
    painter.fillPath(path, gradient);
    // The line is a thousandth of the size but at least 0.5, a floor that holds up to 500 pixels;
    // at 1024 it is 1.024.
    painter.setPen(QPen(QColor(255, 255, 255, int(0.12 * 255)), std::max(0.001 * s, 0.5)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

QImage bitmap(int size, bool tile)
{
    if (size <= 0)
        return {};
    const double s = size;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (tile)
        drawTile(painter, s);
    // Twenty design units span 0.8 of the side, or 0.56 on the tile, and the point (11, 14.5)
    // lands in the middle. At 36 pixels without a tile the unit is 1.44 and the shift (2.16,
    // -2.88). The shift is in pixels, so it comes before the scale.
    const double unit = (tile ? 0.56 : 0.8) * s / 20;
    painter.translate(0.5 * s - 11 * unit, 0.5 * s - 14.5 * unit);
    painter.scale(unit, unit);
    drawGlyph(painter, 1);
    return image;
}

QIcon menuIcon(bool darkPanel)
{
    QImage image = bitmap(36, false);
    // A monochrome tray icon in the panel's text colour, as the desktop's own tray icons are.
    QPainter painter(&image);
    // SourceIn keeps the alpha already drawn and replaces only the colour, so the smooth edges
    // survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), darkPanel ? QColor(240, 240, 240) : QColor(30, 30, 30));
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

const QPixmap& emblem()
{
    // Made at the first call, which needs the application to exist, as any QPixmap does; later
    // calls return the same one.
    static const QPixmap image = [] {
        QPixmap resource(QStringLiteral(":/ZindleIcon.png"));
        if (!resource.isNull())
            return resource;
        QPixmap drawn = QPixmap::fromImage(bitmap(256, false));
        drawn.setDevicePixelRatio(2);
        return drawn;
    }();
    return image;
}

} // namespace zindle::BrandMark

namespace zindle {

BrandEmblem::BrandEmblem(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Zindle keycap and sparkle"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void BrandEmblem::paintEvent(QPaintEvent*)
{
    const QPixmap& image = BrandMark::emblem();
    const QSizeF natural = image.deviceIndependentSize();
    // Only the aspect ratio of the natural size matters: a square emblem in a widget of 64 by 40
    // becomes 40 by 40, 12 in from the left.
    QSizeF fitted = natural.scaled(size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, image, QRectF(image.rect()));
}

} // namespace zindle
