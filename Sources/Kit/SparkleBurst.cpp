/*
 * Plays a short burst of particles around the widget's centre. A new trigger while visible, or
 * being shown, leads to fire(), which notes the media time, starts the frame timer and spawns a
 * task that clears the canvas afterwards. Painting derives the progress from that start time and
 * places each particle by its index, so nothing is stored per particle. Hiding cancels the task
 * and stops the timer.
 */
#include "Kit/SparkleBurst.h"

#include "Feedback/MediaClock.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/SparkleShape.h"
#include "Support/Async/Clock.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace zindle {

std::vector<SparkleBurst::Tint> SparkleBurst::brandTints()
{
    return {{BrandTheme::accent, 1}, {BrandTheme::accent, 0.55}, {BrandTheme::faint, 1}};
}

SparkleBurst::SparkleBurst(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), timeline_(new QTimer(this))
{
    AccessibleDetails::install();
    if (options_.colours.empty())
        options_.colours = brandTints();
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through to whatever lies beneath the burst.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    timeline_->setTimerType(Qt::PreciseTimer);
    timeline_->setInterval(1000 / 60);
    connect(timeline_, &QTimer::timeout, this, &SparkleBurst::frame);
}

SparkleBurst::~SparkleBurst()
{
    run_.cancel();
}

void SparkleBurst::setTrigger(int trigger)
{
    if (trigger == trigger_)
        return;
    // Recorded even while hidden, since showEvent() fires with the latest value.
    trigger_ = trigger;
    if (isVisible())
        fire();
}

bool SparkleBurst::animating() const
{
    return timeline_->isActive();
}

void SparkleBurst::showEvent(QShowEvent*)
{
    // Showing the widget again replays the burst, even for a trigger already played; one below 1
    // stays silent.
    fire();
}

void SparkleBurst::hideEvent(QHideEvent*)
{
    run_.cancel();
    run_ = {};
    timeline_->stop();
}

// Each run replaces the one before. A run that does nothing leaves a burst that is under way to fade out by itself.
void SparkleBurst::fire()
{
    run_.cancel();
    run_ = {};
    if (trigger_ < 1 || InterfaceEnvironment::current().reduceMotion())
        return;
    start_ = mediaTime();
    timeline_->start();
    update();
    // Waits 0.1 s beyond the burst so that the clearing never cuts off its end: a duration of 1
    // gives 1100.
    const auto wait = Clock::Duration(std::lround((options_.duration + 0.1) * 1000));
    // The pointer and the wait are parameters, not captures: a coroutine copies its parameters
    // into its own frame, while captures would die with this temporary lambda at the end of the
    // statement.
    run_ = spawn([](QPointer<SparkleBurst> self, Clock::Duration wait) -> Task<void> {
        co_await sleepFor(wait);
        // The widget may have been destroyed during the wait.
        if (!self)
            co_return;
        self->start_.reset();
        self->timeline_->stop();
        self->update();
    }(QPointer<SparkleBurst>(this), wait));
}

void SparkleBurst::frame()
{
    // The canvas stays empty once the burst has played out, so the timeline may rest until the run clears it.
    if (!start_ || (mediaTime() - *start_) / options_.duration >= 1)
        timeline_->stop();
    update();
}

double SparkleBurst::travel(double p)
{
    // Fast at first, then slowing: halfway through the time, a particle has covered 0.875 of its
    // way.
    return 1 - std::pow(1 - p, 3);
}

double SparkleBurst::alpha(double p)
{
    // Full until 0.65, then linear to zero: 0.825 gives 0.5.
    return p < 0.65 ? 1 : 1 - (p - 0.65) / 0.35;
}

SparkleBurst::Particle SparkleBurst::particle(int index, int count, double radius, double p)
{
    // Stands in for randomness: the sines below scatter the particles, yet an index gives the same
    // values in every frame, so a particle does not jump.
    const double g = 1.618 * index;
    const double direction = 2 * std::numbers::pi * index / count + 0.3 * std::sin(g);
    // Particles end between 45% and 100% of the radius. Their sizes start between 5 and 12 and
    // shrink towards half.
    const double distance = radius * (0.45 + 0.55 * std::abs(std::sin(3.1 * g))) * travel(p);
    const double size = (5 + 7 * std::abs(std::cos(2.3 * g))) * (1 - 0.5 * p);
    const bool streak = index % 4 == 3;
    // A streak points along its way out; a sparkle spins as it goes.
    const double rotation = streak ? direction + std::numbers::pi / 2 : 2.2 * p + g;
    return {QPointF(std::cos(direction) * distance, std::sin(direction) * distance), size, rotation, streak, index};
}

void SparkleBurst::drawFrame(QPainter& painter, QSizeF size, const Options& options, double p, bool dark)
{
    // Rejects NaN as well as times outside the burst, and guards the division by the count and the
    // modulo by the number of colours below.
    if (!(p >= 0 && p < 1) || options.count < 1 || options.colours.empty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double opacity = alpha(p);
    for (int i = 0; i < options.count; ++i) {
        const Particle particle = SparkleBurst::particle(i, options.count, options.radius, p);
        // The tints repeat in turn: with three of them, particle 4 takes the second.
        const Tint& tint = options.colours[size_t(i) % options.colours.size()];
        QColor colour = tint.colour.resolved(dark);
        colour.setAlphaF(float(tint.opacity));
        painter.save();
        // The fade multiplies with the tint's own alpha, so a tint of 0.55 at half fade shows at
        // 0.275.
        painter.setOpacity(opacity);
        painter.translate(size.width() / 2 + particle.offset.x(), size.height() / 2 + particle.offset.y());
        painter.rotate(particle.rotation * 180 / std::numbers::pi);
        painter.setBrush(colour);
        const double s = particle.size;
        if (particle.streak)
            painter.drawRoundedRect(QRectF(-1.5, -0.6 * s, 3, 1.2 * s), 1.5, 1.5);
        else
            painter.fillPath(SparkleShape::path(QRectF(-s / 2, -s / 2, s, s)), colour);
        painter.restore();
    }
}

void SparkleBurst::paintEvent(QPaintEvent*)
{
    if (!start_)
        return;
    QPainter painter(this);
    const double p = (mediaTime() - *start_) / options_.duration;
    drawFrame(painter, size(), options_, p, InterfaceEnvironment::current().darkAppearance());
}

} // namespace zindle
