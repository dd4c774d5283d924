/*
 * Animates the greeting from the clock instead of from a frame count. The constructor measures the
 * letters once, the first showEvent() notes the start time and starts the timer, and each tick
 * only asks for a repaint. paintEvent() works out every letter's progress from the time elapsed,
 * so a late or lost frame does not slow the motion. When the last letter has settled, frame()
 * stops the timer and lets the blurred copies go.
 */
#include "Kit/HeyZindleTitle.h"

#include "Feedback/MediaClock.h"
#include "Kit/BrandTheme.h"
#include "Kit/BrandTypography.h"
#include "Kit/Glow.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/MotionCurve.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace zindle {
namespace {

// letterProgress() and frame() must use the same timing values, or the timer could stop before the
// last letter is in place.
constexpr double stagger = 0.03;
constexpr double response = 0.55;
constexpr double damping = 0.88;
constexpr double blurRadius = 6;

} // namespace

const QString& HeyZindleTitle::letters()
{
    static const QString text = QStringLiteral("Hey Zindle.");
    return text;
}

// measure() runs here because sizeHint() reads the last letter of layout_ and may be asked before
// the widget is shown.
HeyZindleTitle::HeyZindleTitle(double size, double delay, QWidget* parent)
    : QWidget(parent),
      size_(size),
      delay_(delay),
      font_(BrandTypography::font(size, QFont::Bold)),
      clock_(new QTimer(this))
{
    AccessibleDetails::install();
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(letters());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    clock_->setTimerType(Qt::PreciseTimer);
    clock_->setInterval(1000 / 60);
    connect(clock_, &QTimer::timeout, this, &HeyZindleTitle::frame);
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
    measure();
}

// One text per character, each as wide as its own advance, overlapping by 0.015 × size.
void HeyZindleTitle::measure()
{
    const QFontMetricsF metrics(font_);
    const double spacing = -0.015 * size_;
    // Room for the blur and the spring's overshoot on either side.
    double x = blurRadius;
    for (const QChar character : letters()) {
        const QString text(character);
        const double width = metrics.horizontalAdvance(text);
        layout_.push_back({text, x, width});
        // At size 40 the spacing is -0.6, so a first letter 24 wide at x = 6 puts the next at 6 +
        // 24 - 0.6 = 29.4.
        x += width + spacing;
    }
}

// Adds the climb of 0.18 × size to the text's height, so that a letter at its lowest point is
// still inside the widget.
QSize HeyZindleTitle::sizeHint() const
{
    const Letter& last = layout_.back();
    const double height = QFontMetricsF(font_).height() + 0.18 * size_ + 2 * blurRadius;
    return {int(std::ceil(last.x + last.width + blurRadius)), int(std::ceil(height))};
}

void HeyZindleTitle::showEvent(QShowEvent*)
{
    // Later shows change nothing: the start time stays, and so does the motion setting read at the
    // first one.
    if (shownAt_)
        return;
    shownAt_ = mediaTime();
    still_ = InterfaceEnvironment::current().reduceMotion();
    if (!still_)
        clock_->start();
    update();
}

bool HeyZindleTitle::animating() const
{
    return clock_->isActive();
}

double HeyZindleTitle::letterProgress(int index) const
{
    if (!shownAt_)
        return 0;
    if (still_)
        return 1;
    // With a delay of 0.5, the letter at index 3 begins 0.5 + 3 × 0.03 = 0.59 seconds after the
    // first show.
    const double begins = *shownAt_ + delay_ + stagger * index;
    return MotionCurve::spring(mediaTime() - begins, response, damping);
}

QColor HeyZindleTitle::letterColour(int index) const
{
    const bool stop = letters().at(index) == QLatin1Char('.');
    return (stop ? BrandTheme::accent : BrandTheme::ink).current();
}

// The timer starts only after shownAt_ is set, so it can be read here unchecked. The last letter
// begins latest on the same spring, which makes its settling the end for all. The closing update()
// paints the final state once the timer has stopped.
void HeyZindleTitle::frame()
{
    const int last = int(layout_.size()) - 1;
    const Transition lastLetter = Transition::spring(0, 1, *shownAt_ + delay_ + stagger * last, response, damping);
    if (lastLetter.settled(mediaTime())) {
        clock_->stop();
        blurred_.clear();
    }
    update();
}

const QImage& HeyZindleTitle::blurredLetter(int index, double scale)
{
    // Starts the cache afresh when the scale changes, as on moving to another screen, and also
    // after frame() has emptied it. The images are then made one by one as they are asked for.
    if (scale != blurredScale_ || blurred_.size() != layout_.size()) {
        blurred_.assign(layout_.size(), QImage());
        blurredScale_ = scale;
    }
    QImage& image = blurred_[size_t(index)];
    if (image.isNull()) {
        const Letter& letter = layout_[size_t(index)];
        // Clear space for the blur to run out in. At scale 2 it is 24 device pixels, while three
        // passes of a box of radius 6 spread by 18, so nothing is cut at the edge.
        const double pad = 2 * blurRadius;
        const QFontMetricsF metrics(font_);
        const QSizeF logical(letter.width + 2 * pad, metrics.height() + 2 * pad);
        QImage sharp((logical * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        sharp.setDevicePixelRatio(scale);
        sharp.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read for blurring.
            QPainter painter(&sharp);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(font_);
            painter.setPen(letterColour(index));
            painter.drawText(QPointF(pad, pad + metrics.ascent()), letter.text);
        }
        image = Glow::blurred(sharp, int(std::lround(blurRadius * scale)));
        image.setDevicePixelRatio(scale);
    }
    return image;
}

// Each letter is drawn sharp at its opacity, with its blurred copy laid over it for as long as it is still rising, so
// the letter comes into focus as it lands.
void HeyZindleTitle::paintEvent(QPaintEvent*)
{
    if (!shownAt_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    const QFontMetricsF metrics(font_);
    // Centres the text together with its climb; at the hinted height this leaves about blurRadius
    // above a letter at rest.
    const double top = (height() - metrics.height() - 0.18 * size_) / 2;
    const double scale = devicePixelRatioF();
    for (int i = 0; i < int(layout_.size()); ++i) {
        const double progress = letterProgress(i);
        const double opacity = std::clamp(progress, 0.0, 1.0);
        if (opacity <= 0)
            continue;
        const Letter& letter = layout_[size_t(i)];
        // Uses the unclamped progress, so a spring that overshoots 1 lifts the letter slightly
        // above its place, while opacity and blur stay within 0 to 1.
        const double y = top + 0.18 * size_ * (1 - progress);
        const double blur = std::clamp(1 - progress, 0.0, 1.0);
        // The two copies share the letter's opacity: at progress 0.5 the sharp one is drawn at
        // 0.25 and the blurred one at 0.25, and at 1 only the sharp one is left.
        painter.setOpacity(opacity * (1 - blur));
        painter.setPen(letterColour(i));
        painter.drawText(QPointF(letter.x, y + metrics.ascent()), letter.text);
        if (blur > 0.01) {
            const double pad = 2 * blurRadius;
            painter.setOpacity(opacity * blur);
            // Steps back by the padding inside the image, so that the blurred letter lies exactly
            // over the sharp one.
            painter.drawImage(QPointF(letter.x - pad, y - pad), blurredLetter(i, scale));
        }
    }
}

} // namespace zindle
