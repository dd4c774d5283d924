#include "Kit/MagicReveal.h"

#include "Feedback/MediaClock.h"
#include "Kit/Glow.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/MotionCurve.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace zindle {

MagicReveal::MagicReveal(QObject* parent) : QGraphicsEffect(parent), clock_(new QTimer(this))
{
    clock_->setTimerType(Qt::PreciseTimer);
    clock_->setInterval(1000 / 60);
    connect(clock_, &QTimer::timeout, this, [this] {
        if (progress() >= 1) {
            clock_->stop();
            started_.reset();
        }
        update();
    });
}

void MagicReveal::setTrigger(const QString& trigger)
{
    const bool first = !trigger_.has_value();
    if (!first && *trigger_ == trigger)
        return;
    trigger_ = trigger;
    if (first || InterfaceEnvironment::current().reduceMotion()) {
        started_.reset();
        clock_->stop();
    } else {
        started_ = mediaTime();
        clock_->start();
    }
    update();
}

double MagicReveal::progress() const
{
    if (!started_)
        return 1;
    return MotionCurve::easeOut(mediaTime() - *started_, seconds);
}

bool MagicReveal::animating() const
{
    return clock_->isActive();
}

QImage MagicReveal::masked(const QImage& source, double progress)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double scale = image.devicePixelRatio();
    const double height = image.height() / scale;
    const double shift = maskShift(height, progress);
    {
        // The column: opaque over the content's height, then the soft edge fading to clear; everything below it
        // is hidden.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        const double top = -shift;
        QLinearGradient gradient(0, top + height, 0, top + height + edge);
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(1, Qt::transparent);
        const double width = image.width() / scale;
        painter.fillRect(QRectF(0, top + height, width, edge), gradient);
        painter.fillRect(QRectF(0, top + height + edge, width, std::max(0.0, height - top)), Qt::transparent);
    }
    const int radius = int(std::lround(blurRadius(progress) * scale));
    if (radius < 1)
        return image;
    QImage blurred = Glow::blurred(image, radius);
    blurred.setDevicePixelRatio(scale);
    return blurred;
}

void MagicReveal::draw(QPainter* painter)
{
    const double reveal = progress();
    if (reveal >= 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    // The pixmap keeps the device's pixel ratio and the offset is in logical units: drawn with its ratio under an
    // identity world transform, it covers the label's own area at every scale, not twice it at scale 2.
    QImage source = pixmap.toImage();
    source.setDevicePixelRatio(pixmap.devicePixelRatio());
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, masked(source, reveal));
    painter->restore();
}

} // namespace zindle
