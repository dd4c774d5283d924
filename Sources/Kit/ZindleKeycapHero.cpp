/*
 * Plays a keycap that lands, is pressed and releases a burst of sparkles, once or in a loop. Each
 * showing starts the coroutine play, which sets the pace by calling land, press and release;
 * hiding cancels it. Those three start a Transition from its present value and start the frame
 * timer, which repaints until both transitions have settled. Drawing samples the transitions at
 * the current media time, so no position is stored between frames. The shadow is painted by this
 * widget, the key by a child above the sparkles.
 */
#include "Kit/ZindleKeycapHero.h"

#include "Feedback/MediaClock.h"
#include "Kit/BrandMark.h"
#include "Kit/Glow.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/SparkleBurst.h"
#include "Support/Async/Clock.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <functional>

namespace zindle {
namespace {

// A wait that the view's leaving cuts short; the round it belongs to goes on.
Task<void> pause(Clock::Duration duration)
{
    // Swallowing the cancellation lets play reach release() after a press, so the key isn't left
    // held down. The caller has to check the stop token itself.
    try {
        co_await sleepFor(duration);
    } catch (const TaskCancelled&) {}
}

using std::chrono::milliseconds;

// The key lies in front of the sparkles, which are a view of their own, so it is drawn by a view above them.
class KeyLayer final : public QWidget
{
public:
    // The callback uses the hero that created it, which is valid because the layer is the hero's
    // child and goes with it.
    KeyLayer(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter);
    }

private:
    std::function<void(QPainter&)> paint_;
};

} // namespace

// Later children stack above earlier ones, so the sparkles have to be created before the key
// layer. Lengths scale with `size`: at 100 the particles travel 70 and the widget is 160 × 140.
ZindleKeycapHero::ZindleKeycapHero(double size, bool loops, QWidget* parent)
    : QWidget(parent),
      size_(size),
      loops_(loops),
      sparkles_(new SparkleBurst({.radius = 0.7 * size, .count = 8, .duration = 0.9}, this)),
      key_(new KeyLayer([this](QPainter& painter) { drawKey(painter, QRectF(rect()).center()); }, this)),
      clock_(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Zindle keycap and sparkle"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
    clock_->setTimerType(Qt::PreciseTimer);
    clock_->setInterval(1000 / 60);
    connect(clock_, &QTimer::timeout, this, [this] {
        // The repaint below still runs after the stop, so the last frame shows the settled pose.
        if (!moving())
            clock_->stop();
        update();
        key_->update();
    });
}

ZindleKeycapHero::~ZindleKeycapHero()
{
    motion_.cancel();
}

QSize ZindleKeycapHero::sizeHint() const
{
    return {int(std::lround(1.6 * size_)), int(std::lround(1.4 * size_))};
}

// The sparkles' square is 2 × size, centred 0.28 × size right of and 0.3 × size above the key's centre.
void ZindleKeycapHero::resizeEvent(QResizeEvent*)
{
    // y grows downwards, hence the minus. At size 100 the widget's centre is (80, 70) and the
    // sparkles' is (108, 40).
    const QPointF centre = QRectF(rect()).center() + QPointF(0.28 * size_, -0.3 * size_);
    sparkles_->setGeometry(QRectF(centre.x() - size_, centre.y() - size_, 2 * size_, 2 * size_).toRect());
    key_->setGeometry(rect());
}

double ZindleKeycapHero::pressAmount() const
{
    return press_.value(mediaTime());
}

double ZindleKeycapHero::landAmount() const
{
    return land_.value(mediaTime());
}

bool ZindleKeycapHero::moving() const
{
    const double now = mediaTime();
    return !press_.settled(now) || !land_.settled(now);
}

void ZindleKeycapHero::showEvent(QShowEvent*)
{
    // Ending the earlier run first keeps two rounds from driving the same key.
    motion_.cancel();
    motion_ = spawn(play(QPointer<ZindleKeycapHero>(this)));
}

void ZindleKeycapHero::hideEvent(QHideEvent*)
{
    motion_.cancel();
}

Task<void> ZindleKeycapHero::play(QPointer<ZindleKeycapHero> self)
{
    if (!self)
        co_return;
    // With less motion the key stands in its final place at once, with no press and no sparkles.
    if (InterfaceEnvironment::current().reduceMotion()) {
        self->landed_ = true;
        self->land_ = Transition::still(1);
        self->update();
        self->key_->update();
        co_return;
    }
    self->land();
    co_await pause(milliseconds(800));
    // A round takes 3.4 seconds: 0.2 held down and 3.2 released. The widget may be destroyed
    // during any wait, so `self` is tested after each one before it is used.
    for (;;) {
        if (!self)
            co_return;
        self->press();
        co_await pause(milliseconds(200));
        if (!self)
            co_return;
        self->release();
        co_await pause(milliseconds(3200));
        // pause() hides a cancellation, so without this test a looping hero would go on after
        // being hidden.
        const std::stop_token stop = co_await currentStopToken();
        if (!self || !self->loops_ || stop.stop_requested())
            co_return;
    }
}

void ZindleKeycapHero::land()
{
    const double now = mediaTime();
    landed_ = true;
    // Starting from the present value means that a key that has already landed stays put when the
    // view is shown again.
    land_ = Transition::spring(land_.value(now), 1, now, 0.6, 0.85);
    clock_->start();
}

void ZindleKeycapHero::press()
{
    const double now = mediaTime();
    pressed_ = true;
    press_ = Transition::eased(Transition::Curve::easeIn, press_.value(now), 1, now, 0.12);
    clock_->start();
}

void ZindleKeycapHero::release()
{
    const double now = mediaTime();
    pressed_ = false;
    press_ = Transition::spring(press_.value(now), 0, now, 0.38, 0.7);
    clock_->start();
    // The burst fires on a changed trigger, so a counter is used; a constant would work once.
    sparkles_->setTrigger(++burst_);
}

void ZindleKeycapHero::drawShadow(QPainter& painter, QPointF centre) const
{
    const double press = pressAmount();
    // A pressed key has a darker, narrower shadow: from 0 to 1, opacity goes from 0.1 to 0.16 and
    // width from 0.8 to 0.72 of the size.
    const double opacity = 0.1 + 0.06 * press;
    const double width = (0.8 - 0.08 * press) * size_;
    const double height = 0.12 * size_;
    constexpr double blur = 8;
    const double scale = painter.device()->devicePixelRatioF();
    // A margin of twice the blur on each side gives the soft edge room. At size 100, unpressed,
    // the ellipse is 80 × 12 and the canvas 112 × 44.
    const QSizeF canvas(width + 4 * blur, height + 4 * blur);
    QImage shape((canvas * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(scale);
    shape.fill(Qt::transparent);
    {
        QPainter ellipse(&shape);
        ellipse.setRenderHint(QPainter::Antialiasing);
        ellipse.setPen(Qt::NoPen);
        ellipse.setBrush(QColor::fromRgbF(0, 0, 0, float(opacity)));
        ellipse.drawEllipse(QRectF(2 * blur, 2 * blur, width, height));
    }
    // The blur works on pixels, so its radius grows with the scale: 8 becomes 16 at a ratio of 2.
    QImage shadow = Glow::blurred(shape, int(std::lround(blur * scale)));
    shadow.setDevicePixelRatio(scale);
    const QPointF at(centre.x() - canvas.width() / 2, centre.y() + 0.52 * size_ - canvas.height() / 2);
    painter.drawImage(at, shadow);
}

void ZindleKeycapHero::drawKey(QPainter& painter, QPointF centre) const
{
    const double land = landAmount();
    const double opacity = std::clamp(land, 0.0, 1.0);
    if (opacity <= 0)
        return;
    const double press = pressAmount();
    painter.save();
    painter.setOpacity(opacity);
    // Landing scales about the centre; the press squashes the key about its bottom edge and sinks it a little.
    painter.translate(centre);
    // The scale uses the unclamped value, so an overshoot of the spring shows as a slightly larger
    // key: 1.1 gives 1.015. Opacity can't exceed 1 and is clamped above.
    const double landing = 0.85 + 0.15 * land;
    painter.scale(landing, landing);
    // The steps apply to the key in reverse order: its bottom edge moves to the origin, it is
    // squashed there, then it goes back and 5 % lower. Fully pressed at size 100, the edges go
    // from -50 and 50 to -38 and 55.
    painter.translate(0, size_ / 2 + 0.05 * size_ * press);
    painter.scale(1 + 0.03 * press, 1 - 0.07 * press);
    painter.translate(0, -size_ / 2);
    const QPixmap& emblem = BrandMark::emblem();
    // An emblem that isn't square keeps its proportions: 200 × 100 is fitted as 100 × 50 at size
    // 100.
    const QSizeF fitted = emblem.deviceIndependentSize().scaled(QSizeF(size_, size_), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(
        QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), emblem, QRectF(emblem.rect()));
    painter.restore();
}

void ZindleKeycapHero::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawShadow(painter, QRectF(rect()).center());
}

} // namespace zindle
