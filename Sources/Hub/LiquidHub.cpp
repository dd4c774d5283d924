/*
 * Draws and moves the hub's blob, which rests as a small bulge at a screen edge or floats free,
 * comes out, stretches for an extra, and can be dragged elsewhere. A 60 Hz tick advances the
 * springs, then builds one frame from the drag, the arrival after it, or the anchored layout, in
 * that order of precedence. show places the window around that frame, renders the mask if the
 * shape changed, and hands the view its content to paint. Once the blob is settled at rest, the
 * frame timer gives way to a slower one that just repaints the twinkling dots. beginDrag must come
 * before moveDrag and endDrag, which do nothing without a drag.
 */
#include "Hub/LiquidHub.h"

#include "Feedback/MediaClock.h"
#include "Feedback/WaveformSignal.h"
#include "Hub/HubStyle.h"
#include "Hub/HubWindow.h"
#include "Kit/Glow.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Shaping.h"
#include "Kit/SymbolIcon.h"
#include "Platform/Screens.h"

#include <QBitmap>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace zindle {
namespace {

using namespace Shaping;

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

// A zero inward vector marks an anchor that belongs to no edge. The test is exact, so a nearly
// zero vector would count as an edge.
bool isFree(const LiquidAnchor& anchor)
{
    return anchor.inward.x() == 0 && anchor.inward.y() == 0;
}

bool sideways(const LiquidAnchor& anchor)
{
    return anchor.inward.x() != 0;
}

// How far the blob's centre lies from its edge line at `out`.
double centreDistance(const LiquidAnchor& anchor, double out)
{
    // At 0 the centre lies 30 or 22 points beyond the edge, which hides the body; at 1 it lies 29
    // or 21 points inside. With half sizes of 20 and 12 that leaves a gap of 9 points to the edge
    // either way. arrivalFrame repeats 29 and 21, so change them together.
    return sideways(anchor) ? -30 + 59 * out : -22 + 43 * out;
}

QPointF centreOf(const LiquidAnchor& anchor, double out)
{
    if (isFree(anchor))
        return anchor.point;
    return anchor.point + anchor.inward * centreDistance(anchor, out);
}

LiquidBox squareBox(QPointF center, double half, double blend)
{
    // A radius equal to the half side makes the box a circle.
    return {center, QSizeF(half, half), half, 0, blend};
}

} // namespace

void LiquidSpring::step(double dt, double target, double stiffness, double damping)
{
    // Four smaller steps keep a stiff spring steady when a frame is late. From rest at 0 towards 1
    // with stiffness 360 and dt 0.016, the first substep of 0.004 gives velocity 1.44 and value
    // 0.00576.
    const double h = dt / 4;
    for (int i = 0; i < 4; ++i) {
        velocity += h * (stiffness * (target - value) - damping * velocity);
        value += h * velocity;
    }
}

void LiquidSpring2::step(double dt, bool still)
{
    if (still) {
        x.snap(target.x());
        y.snap(target.y());
        return;
    }
    // Damping of 30 is below the critical value of about 46 for this stiffness, so the blob trails
    // the pointer and swings slightly past it.
    x.step(dt, target.x(), 520, 30);
    y.step(dt, target.y(), 520, 30);
}

QPointF LiquidHubLayout::center() const
{
    return centreOf(anchor, out);
}

// From a side edge the blob stretches inwards. Otherwise it goes right unless the anchor is within
// 160 points of the screen's right side: on a screen ending at 1920, an anchor at 1800 stretches
// left.
QPointF LiquidHubLayout::direction() const
{
    if (anchor.inward.x() != 0)
        return anchor.inward;
    // A blob near the right edge of its screen stretches to the left.
    return screen.maxX() - 160 < anchor.point.x() ? QPointF(-1, 0) : QPointF(1, 0);
}

LiquidBox LiquidHubLayout::capsule() const
{
    // The cap lets the spring's overshoot show but bounds it. Half the extension moves the middle
    // and half widens the body, so the near end stays put: an extension of 20 to the right shifts
    // the middle by 10 and makes the half width 30, leaving the left end 20 from the centre.
    const double extension = extraLength * std::clamp(stretch, 0.0, 1.15);
    const QPointF middle = center() + direction() * (extension / 2);
    if (isFree(anchor)) {
        // A free blob grows from a pill of half size 9 by 4.5 to the same 20 by 12 body as an
        // anchored one at `out` 1.
        const double o = std::clamp(out, 0.0, 1.2);
        return {middle, QSizeF(9 + 11 * o + extension / 2, 4.5 + 7.5 * o), 4.5 + 4.5 * o, 0, 6};
    }
    return {middle, QSizeF(20 + extension / 2, 12), 9, 0, 6};
}

QPointF LiquidHubLayout::extraCenter() const
{
    // Uses the full extra length, not the current stretch, so the extra stays in place while the
    // body unfolds over it.
    return center() + direction() * (extraLength / 2 + 17);
}

std::optional<LiquidCapsule> LiquidHubLayout::neck() const
{
    if (isFree(anchor))
        return std::nullopt;
    // The neck thins from 8.4 towards 5 as the blob comes out and stays at 5 when the spring
    // overshoots. The last factor lets it grow in gradually at the start.
    const double radius = (out < 1 ? 8.4 - 3.4 * positive(out) : 5) * smooth(out / 0.3);
    if (radius <= 0.2)
        return std::nullopt;
    const QPointF n = anchor.inward;
    // Each value is 2 less than the body's half size in that direction, so the neck ends 2 points
    // inside the body and no gap opens between them.
    const double back = sideways(anchor) ? 18 : 10;
    return LiquidCapsule{anchor.point - n * 6, anchor.point + n * (centreDistance(anchor, out) - back), radius, 7};
}

std::optional<LiquidBox> LiquidHubLayout::bump() const
{
    if (isFree(anchor))
        return std::nullopt;
    const double k = 1 - smooth(out / 0.45);
    if (k <= 0.02)
        return std::nullopt;
    const double along = (0.6 + 0.4 * k) * 22;
    const QSizeF half = sideways(anchor) ? QSizeF(10, along) : QSizeF(along, 10);
    // The bulge shows 4.5 * k points above the edge: at k 1 its centre is 5.5 beyond the line and
    // its half depth is 10. As the blob comes out, the bulge sinks and shortens.
    return LiquidBox{anchor.point + anchor.inward * (4.5 * k - 10), half, 10, 0, 12};
}

LiquidField LiquidHubLayout::field() const
{
    LiquidField field;
    if (auto thread = neck())
        field.capsules.push_back(*thread);
    // A fully retracted body lies beyond the edge and is left out, so at rest an anchored field
    // holds just the bulge.
    if (isFree(anchor) || out > 0.001 || stretch > 0.001)
        field.boxes.push_back(capsule());
    if (auto bulge = bump())
        field.boxes.push_back(*bulge);
    // Just a solid edge melts into the shape; at another edge the blob keeps its own outline.
    if (!isFree(anchor) && anchor.solid)
        field.edge = LiquidEdge{anchor.point, anchor.inward};
    field.edgeBlend = 10;
    field.shadow = isFree(anchor) ? 0.55 + 0.45 * std::pow(clamp01(out), 2) : 0;
    return field;
}

double LiquidHubLayout::glyphAlpha() const
{
    // The glyph fades in between 0.3 and 0.8 for a free blob and between 0.2 and 0.75 at an edge,
    // about where the resting dots fade out.
    return isFree(anchor) ? smooth((out - 0.3) * 2) : smooth((out - 0.2) / 0.55);
}

LiquidBox LiquidDragLayout::capsule() const
{
    const double speed = length(velocity);
    // Below 5 points per second there is no direction to speak of, and the division by a zero
    // speed is avoided.
    const QPointF u = speed > 5 ? QPointF(std::abs(velocity.x()), std::abs(velocity.y())) / speed : QPointF();
    // The deformation reaches its cap at 616 points per second. At that speed to the right the
    // half width grows from 20 to about 23.4 and the half height shrinks from 12 to about 11.
    const double s = std::min(speed / 2200, 0.28);
    return {position,
        QSizeF(20 * (1 + 0.6 * s * u.x() - 0.3 * s * u.y()), 12 * (1 + 0.6 * s * u.y() - 0.3 * s * u.x())), 9, 0, 9};
}

LiquidField LiquidDragLayout::field() const
{
    LiquidField field;
    field.boxes.push_back(capsule());
    // The place the blob was pulled from keeps a puddle that shrinks with `amount`, which the drag
    // springs from 1 to 0.
    if (source && !isFree(*source) && amount > 0.02) {
        const QPointF e = source->point + source->inward * 2;
        field.boxes.push_back(squareBox(e, 8.4 * amount, 9));
        // The thread back to the source is 6 thick at no distance, about 2.4 at 47.5 points, and
        // gone at 95. Once `amount` falls below a third, it thins with that as well.
        double thread = 6 * std::pow(positive(1 - length(position - e) / 95), 1.3);
        if (3 * amount < 1)
            thread *= 3 * amount;
        if (thread > 0.35)
            field.capsules.push_back({e, position, thread, 8});
        if (source->solid)
            field.edge = LiquidEdge{source->point, source->inward};
    }
    if (target && !isFree(*target)) {
        const QPointF n = target->inward;
        const bool across = n.x() != 0;
        // The point of the target's edge straight across from the blob, so the welcoming bulge
        // slides along the edge with it.
        const QPointF foot =
            across ? QPointF(target->point.x(), position.y()) : QPointF(position.x(), target->point.y());
        const double offset = across ? 20 : 12;
        const QPointF towards = position - foot;
        // Is 1 when the body touches the edge and 0 when it is 64 points away. A blob centred 44
        // above a bottom edge gives 1 - (44 - 12) / 64 = 0.5, so a bulge of radius 4.2.
        const double w = std::min(1.0, 1 - (std::abs(n.x() * towards.x() + n.y() * towards.y()) - offset) / 64);
        if (w > 0.02) {
            field.boxes.push_back(squareBox(foot, 8.4 * w, 9));
            // A field has room for one edge, so a target within reach replaces the source's; a
            // target that isn't solid clears it.
            field.edge = target->solid ? std::optional(LiquidEdge{target->point, target->inward}) : std::nullopt;
        }
    }
    field.edgeBlend = 11;
    field.shadow = 1;
    return field;
}

// The view.

LiquidHubView::LiquidHubView()
{
    AccessibleDetails::install();
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Zindle"));
}

bool LiquidHubView::showsStop() const
{
    return content && content->extra && content->extra->kind == LiquidHubState::Extra::Kind::stop;
}

bool LiquidHubView::pressStop()
{
    // The answer tells whether a stop button is shown, even when no handler is set.
    if (!showsStop())
        return false;
    if (stop)
        stop();
    return true;
}

void LiquidHubView::mousePressEvent(QMouseEvent* event)
{
    if (!showsStop()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF e = toView(content->extraCenter);
    const QPointF at = event->position();
    // The target is a square of 28 points around the 9-point symbol. A press beside it is still
    // accepted, but stops nothing.
    if (std::abs(at.x() - e.x()) <= 14 && std::abs(at.y() - e.y()) <= 14 && stop)
        stop();
    event->accept();
}

void LiquidHubView::paintEvent(QPaintEvent*)
{
    if (!content)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!image.isNull())
        painter.drawImage(rect(), image);
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 2;
    // Drawn before the clip is set: at rest the clip lies beyond the edge and would cut the dots
    // away.
    drawRestingDots(painter, scale);

    const LiquidBox& clip = content->clip;
    const QPointF middle = toView(clip.center);
    const QRectF body(
        middle.x() - clip.half.width(), middle.y() - clip.half.height(), 2 * clip.half.width(), 2 * clip.half.height());
    // Limits the corner as boxDistance does, so the glyph and the extra are clipped to the body
    // the mask shows.
    const double corner = std::min({clip.half.width(), clip.half.height(), clip.radius});
    QPainterPath clipPath;
    clipPath.addRoundedRect(body, corner, corner);
    painter.setClipPath(clipPath);

    PixelGlyph::Frame glyph;
    glyph.center = toView(content->glyph);
    glyph.mode = content->mode;
    glyph.elapsed = elapsed;
    glyph.time = time;
    glyph.heights = &heights;
    glyph.alpha = content->glyphAlpha;
    glyph.glow = scale / 2;
    glyph.flipped = true;
    glyph.reduceMotion = reduceMotion;
    glyph.seed = 1;
    PixelGlyph::draw(painter, glyph);
    drawExtra(painter, scale);
}

void LiquidHubView::drawRestingDots(QPainter& painter, double) const
{
    if (!content->rest || !(content->rest->alpha > 0.02))
        return;
    const LiquidContent::Rest& rest = *content->rest;
    std::uint32_t t = 1833389676u;
    std::uint32_t u = 1473950643u;
    const QColor green(108, 167, 80);
    for (int k = -1; k <= 1; ++k) {
        double brightness = 0.5;
        if (!reduceMotion) {
            // Each dot takes its offset and period from its own pair of seeds, so the dots don't
            // twinkle in step.
            const double phase = std::fmod(PixelGlyph::hash(t) + time / (4 * PixelGlyph::hash(u) + 3.2), 1.0);
            // The twinkle fills the first 7% of a cycle and peaks at 0.4 in its middle, at phase
            // 0.035.
            const double twinkle = phase < 0.07 ? 0.4 * std::pow(std::sin(std::numbers::pi * phase / 0.07), 2) : 0;
            // The wave runs along the dots between 0.2 and 0.64. A twinkle can lift the sum to
            // 1.04, which is why the alpha below is clamped.
            brightness = 0.22 * std::sin(1.6 * time - 0.9 * k) + 0.42 + twinkle;
        }
        t += 668265263u;
        u += 374761393u;
        const QPointF at = toView(rest.center + rest.step * k);
        const QRectF dot(at.x() - 0.8, at.y() - 0.8, 1.6, 1.6);
        painter.save();
        painter.setOpacity(rest.alpha);
        QColor halo = green;
        halo.setAlphaF(0.8f);
        Glow::softRect(painter, dot, 0.8 * brightness, halo);
        const double w = clamp01(brightness / 2);
        QColor fill(int(std::lround(108 + w * 74)), int(std::lround(167 + w * 61)), int(std::lround(80 + w * 72)));
        fill.setAlphaF(float(clamp01(brightness)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(dot, 0.4, 0.4);
        painter.restore();
    }
}

void LiquidHubView::drawExtra(QPainter& painter, double) const
{
    if (!content->extra || !(content->extraAlpha > 0.02))
        return;
    const QPointF e = toView(content->extraCenter);
    painter.save();
    painter.setOpacity(content->extraAlpha);
    switch (content->extra->kind) {
    case LiquidHubState::Extra::Kind::stop: {
        const QRectF square(e.x() - 4.5, e.y() - 4.5, 9, 9);
        Glow::softRect(painter, square, 1, QColor(108, 167, 80, 178));
        painter.setPen(Qt::NoPen);
        painter.setBrush(HubStyle::accent());
        painter.drawRoundedRect(square, 2.2, 2.2);
        break;
    }
    case LiquidHubState::Extra::Kind::command: {
        const QPixmap symbol = symbolPixmap(QStringLiteral("command"), 11, HubStyle::accent(), devicePixelRatioF());
        // The size in logical pixels, not device pixels, keeps the symbol centred on a scaled
        // screen.
        const QSizeF size = symbol.deviceIndependentSize();
        painter.drawPixmap(QPointF(e.x() - size.width() / 2, e.y() - size.height() / 2), symbol);
        break;
    }
    case LiquidHubState::Extra::Kind::text: {
        // The same font as in LiquidHub::length, so the text fits the body that was stretched for
        // it.
        painter.setFont(HubStyle::font(11, QFont::Medium));
        painter.setPen(QColor(238, 241, 232));
        const QSizeF size = QFontMetricsF(painter.font()).size(Qt::TextSingleLine, content->extra->text);
        painter.drawText(QRectF(e.x() - size.width() / 2, e.y() - size.height() / 2, size.width(), size.height()),
            Qt::AlignCenter, content->extra->text);
        break;
    }
    }
    painter.restore();
}

// The hub.

LiquidHub::LiquidHub(const WaveformSignal& signal, Screens& screens)
    : window_(new HubWindow),
      view_(new LiquidHubView),
      signal_(signal),
      screens_(screens),
      modeStarted_(mediaTime()),
      timer_(new QTimer(this)),
      lastTick_(modeStarted_),
      started_(modeStarted_),
      restTimer_(new QTimer(this))
{
    // The window becomes the view's parent and deletes it with itself.
    window_->setContent(view_);
    window_->setWindowTitle(QStringLiteral("Zindle hub"));
    // Starts out letting clicks through; updateInput opens the body while a stop button is shown.
    setInputRegion(QRegion());
    QPointer<LiquidHub> self(this);
    view_->stop = [self] {
        if (self && self->onStop)
            self->onStop();
    };
    timer_->setTimerType(Qt::PreciseTimer);
    // Integer division gives 16 ms, and 83 ms for the rest timer below.
    timer_->setInterval(1000 / 60);
    connect(timer_, &QTimer::timeout, this, &LiquidHub::tick);
    restTimer_->setInterval(1000 / 12);
    connect(restTimer_, &QTimer::timeout, this, &LiquidHub::restRefresh);
}

LiquidHub::~LiquidHub()
{
    // The window has no parent, so nothing else deletes it.
    delete window_;
}

double LiquidHub::length(const std::optional<LiquidHubState::Extra>& extra)
{
    if (!extra)
        return 0;
    if (extra->kind != LiquidHubState::Extra::Kind::text)
        return 20;
    // Rounded up so the last letter isn't cut, plus 12 for padding: a text 41.3 wide asks for 54.
    return std::ceil(QFontMetricsF(HubStyle::font(11, QFont::Medium)).horizontalAdvance(extra->text)) + 12;
}

bool LiquidHub::frameTimerRunning() const
{
    return timer_->isActive();
}

bool LiquidHub::restTimerRunning() const
{
    return restTimer_->isActive();
}

void LiquidHub::update(
    std::optional<LiquidAnchor> anchor, HubRect screen, LiquidHubState state, const QString& accessibilityLabel)
{
    const double now = mediaTime();
    // Compared before state_ is replaced. An update that keeps the mode leaves the glyph's
    // animation running instead of starting it over.
    if (state.mode != state_.mode)
        modeStarted_ = now;
    if (state.mode == PixelGlyph::Mode::starting && state_.mode == PixelGlyph::Mode::resting)
        voice_ = PixelVoice();
    anchor_ = anchor;
    screen_ = screen;
    state_ = std::move(state);
    extraLength_ = length(state_.extra);
    view_->setAccessibleName(accessibilityLabel);
    // Without an anchor the hub is hidden, but a drag or an arrival in progress plays on.
    if (!anchor_ && !drag_ && !arrival_) {
        window_->orderOut();
        stopFrameTimer();
        return;
    }
    // Started before the tick, which may stop it again if there is nothing to draw or the blob is
    // at rest.
    startFrameTimer();
    tick();
}

void LiquidHub::beginDrag(QPointF at, std::optional<LiquidAnchor> from)
{
    QPointF start = at;
    if (!from || isFree(*from)) {
        if (anchor_)
            start = anchor_->point;
    } else {
        // The drag starts from where the blob is seen: from its centre if it is clearly out,
        // otherwise from just beyond the edge, so it seems to be pulled out of it.
        start = out_.value > 0.3 ? centreOf(*from, out_.value) : from->point - from->inward * 7.2;
    }
    Drag drag;
    drag.position.x.snap(start.x());
    drag.position.y.snap(start.y());
    // The blob starts at its old place and springs to the pointer instead of jumping there.
    drag.position.target = at;
    drag.source = from;
    drag.amount.snap(1);
    drag_ = drag;
    // A new drag replaces an unfinished arrival, so at most one of the two is set.
    arrival_.reset();
    stretch_.snap(0);
    startFrameTimer();
}

void LiquidHub::moveDrag(QPointF to, std::optional<LiquidAnchor> target)
{
    if (!drag_)
        return;
    drag_->position.target = to;
    drag_->target = target;
}

void LiquidHub::endDrag(std::optional<QPointF> intoNotch)
{
    if (!drag_)
        return;
    Arrival arrival;
    // Starts from the blob's own position, which may still trail the pointer.
    arrival.from = drag_->position.value();
    arrival.progress.snap(InterfaceEnvironment::current().reduceMotion() ? 1 : 0);
    arrival.intoNotch = intoNotch;
    arrival_ = arrival;
    drag_.reset();
    // The arrival ends where the anchored layout at `out` 1 places the blob, so it can take over
    // without a jump.
    out_.snap(1);
    startFrameTimer();
}

void LiquidHub::close()
{
    stopFrameTimer();
    restTimer_->stop();
    window_->orderOut();
}

void LiquidHub::startFrameTimer()
{
    if (timer_->isActive())
        return;
    // Time spent with the timer stopped must not count as one long step.
    lastTick_ = mediaTime();
    timer_->start();
}

void LiquidHub::stopFrameTimer()
{
    timer_->stop();
}

void LiquidHub::startRestTimer()
{
    if (!restTimer_->isActive())
        restTimer_->start();
}

void LiquidHub::restRefresh()
{
    // The frame timer repaints by itself, so this one stops as soon as the other runs or there is
    // no anchor left.
    if (timer_->isActive() || !anchor_) {
        restTimer_->stop();
        return;
    }
    view_->time = mediaTime() - started_;
    view_->update();
}

void LiquidHub::advanceSprings(double dt, bool reduceMotion)
{
    // While the blob is dragged or arriving, `out` is left alone and the extra folds in.
    const bool busy = drag_ || arrival_;
    double outTarget = out_.value;
    double stretchTarget = 0;
    if (!busy) {
        if (state_.mode == PixelGlyph::Mode::resting && !state_.extra) {
            // The extra folds in before the blob retracts.
            outTarget = stretch_.value >= 0.2 ? 1 : 0;
        } else {
            // The blob comes out before it stretches.
            outTarget = 1;
            // Together with the 0.2 above this orders the movements: the stretch waits until `out`
            // passes 0.6, and the retreat waits until the stretch falls below 0.2.
            stretchTarget = state_.extra && out_.value > 0.6 ? 1 : 0;
        }
    }
    if (reduceMotion) {
        if (!busy)
            out_.snap(outTarget);
        // With reduced motion the targets were chosen from the values before the snap, so opening
        // or closing with an extra takes two ticks, one for each part.
        stretch_.snap(stretchTarget);
    } else {
        if (!busy) {
            const bool rising = out_.value < outTarget;
            // Coming out is lightly damped and bounces; going in is close to critical damping and
            // settles without a visible swing. The stretch below does the same.
            out_.step(dt, outTarget, rising ? 360 : 170, rising ? 15 : 26);
        }
        stretch_.step(dt, stretchTarget, 300, stretch_.value < stretchTarget ? 16 : 34);
    }
    if (drag_) {
        drag_->position.step(dt, reduceMotion);
        drag_->amount.step(dt, 0, 60, 12);
    }
    if (arrival_) {
        arrival_->progress.step(dt, 1, 210, 13);
        const LiquidSpring& progress = arrival_->progress;
        // Both tests are needed: the spring passes 1 at speed before it settles, and ending there
        // would cut off the bounce.
        if (reduceMotion || (std::abs(progress.value - 1) < 0.003 && std::abs(progress.velocity) < 0.002)) {
            // A blob that went into the notch is left retracted; elsewhere it stays out until the
            // mode sends it back.
            out_.snap(arrival_->intoNotch ? 0 : 1);
            arrival_.reset();
        }
    }
}

LiquidHubLayout LiquidHub::hubLayout() const
{
    // Reads anchor_ unchecked, so it may be called just while there is an anchor.
    return {*anchor_, out_.value, stretch_.value, extraLength_, screen_};
}

LiquidHub::Frame LiquidHub::dragFrame() const
{
    const LiquidDragLayout layout{drag_->position.value(),
        QPointF(drag_->position.x.velocity, drag_->position.y.velocity), drag_->source, drag_->amount.value,
        drag_->target};
    // Carries neither extra nor resting dots, so neither is drawn during a drag.
    LiquidContent content;
    content.clip = layout.capsule();
    content.glyph = layout.position;
    content.glyphAlpha = 1;
    content.mode = state_.mode;
    return {layout.field(), content};
}

LiquidHub::Frame LiquidHub::arrivalFrame(bool reduceMotion) const
{
    const double p = arrival_->progress.value;
    const QPointF n = anchor_ ? anchor_->inward : QPointF();
    QPointF goal = arrival_->from;
    double size = 1;
    if (arrival_->intoNotch) {
        goal = *arrival_->intoNotch;
        size = 1 - smooth((p - 0.55) / 0.45); // the blob shrinks away into the notch
    } else if (anchor_) {
        // These are the centre distances at `out` 1, where the anchored frame continues.
        goal = isFree(*anchor_) ? anchor_->point : anchor_->point + n * (sideways(*anchor_) ? 29 : 21);
    }
    const QPointF x = arrival_->from + (goal - arrival_->from) * p;
    // At p 1.1 this is 0.25. Against a bottom edge the half width then becomes 22 and the half
    // height about 10.7.
    const double over = reduceMotion ? 0 : 2.5 * positive(p - 1);
    const double ax = std::abs(n.x()) * over;
    const double ay = std::abs(n.y()) * over;
    LiquidField field;
    // On overshoot the blob flattens against its edge.
    const LiquidBox box{x,
        QSizeF(std::max(0.1, 20 * (1 + 0.4 * ay - 0.4 * ax) * size),
            std::max(0.1, 12 * (1 + 0.5 * ax - 0.45 * ay) * size)),
        9 * size, 0, 9};
    field.boxes.push_back(box);
    if (!arrival_->intoNotch && anchor_ && !isFree(*anchor_)) {
        // The neck grows in the second half of the way, to the radius of 5 that the anchored neck
        // has at `out` 1.
        field.capsules.push_back({anchor_->point - n * 6, x, 5 * smooth((p - 0.5) * 2), 7});
        if (anchor_->solid)
            field.edge = LiquidEdge{anchor_->point, n};
    }
    field.edgeBlend = 11;
    field.shadow = anchor_ && isFree(*anchor_) ? 1 : 0;
    LiquidContent content;
    content.clip = box;
    content.glyph = x;
    content.glyphAlpha = size;
    content.mode = state_.mode;
    return {field, content};
}

LiquidHub::Frame LiquidHub::anchoredFrame() const
{
    const LiquidHubLayout layout = hubLayout();
    const LiquidAnchor& anchor = *anchor_;
    LiquidContent content;
    content.clip = layout.capsule();
    content.glyph = layout.center();
    content.glyphAlpha = layout.glyphAlpha();
    content.mode = state_.mode;
    content.extra = state_.extra;
    content.extraCenter = layout.extraCenter();
    // The extra appears late in the stretch, between 0.55 and 0.95, when the body is wide enough
    // to hold most of it.
    content.extraAlpha = smooth((stretch_.value - 0.55) / 0.4);
    const bool free = isFree(anchor);
    // The dots sit 2.3 points inside the edge, within the bulge's 4.5, and are spaced along the
    // edge.
    content.rest = LiquidContent::Rest{free ? anchor.point : anchor.point + anchor.inward * 2.3,
        sideways(anchor) ? QPointF(0, 2.7) : QPointF(2.7, 0),
        free ? 1 - smooth(out_.value / 0.3) : 1 - smooth(out_.value / 0.25)};
    return {layout.field(), content};
}

void LiquidHub::tick()
{
    const double now = mediaTime();
    // After a stall the movement goes on from where it was instead of leaping, and the springs
    // stay stable.
    const double dt = std::clamp(now - lastTick_, 0.0, 0.05);
    lastTick_ = now;
    const bool reduceMotion = InterfaceEnvironment::current().reduceMotion();
    advanceSprings(dt, reduceMotion);
    // Read after the springs have moved, since an arrival may just have ended there.
    const bool busy = drag_ || arrival_;

    double level = 0;
    if (state_.mode == PixelGlyph::Mode::listening) {
        const std::vector<double> levels = signal_.levels(now, 1, 0.008);
        level = levels.empty() ? 0 : levels.front();
    }
    voice_.advance(level, now - started_, dt, reduceMotion);

    Frame frame;
    if (drag_)
        frame = dragFrame();
    else if (arrival_)
        frame = arrivalFrame(reduceMotion);
    else if (anchor_)
        frame = anchoredFrame();
    // Happens when anchor, drag and arrival are all gone.
    if ((frame.field.boxes.empty() && frame.field.capsules.empty()) || !frame.content) {
        window_->orderOut();
        stopFrameTimer();
        return;
    }
    show(frame, reduceMotion, now);

    // The velocities count too, as a spring can pass 0 while still moving.
    if (!busy && state_.mode == PixelGlyph::Mode::resting && !state_.extra && std::abs(out_.velocity) < 0.002 &&
        std::abs(stretch_.velocity) < 0.002 && std::abs(out_.value) < 0.002) {
        stopFrameTimer();
        startRestTimer();
    }
}

void LiquidHub::show(const Frame& frame, bool reduceMotion, double now)
{
    const std::vector<ScreenInfo> screens = screens_.screens();
    const ScreenFlip flip = HubStyle::flipOf(screens);
    // The screen under the glyph wins over the one given to update, so a blob dragged to another
    // screen is cut at that screen's borders.
    HubRect screen = screen_;
    for (const ScreenInfo& info : screens) {
        const HubRect candidate = flip.up(QRectF(info.geometry));
        if (candidate.contains(frame.content->glyph)) {
            screen = candidate;
            break;
        }
    }
    const std::optional<HubRect> bounds = frame.field.bounds();
    if (!bounds)
        return;
    if (screen.isEmpty())
        screen = *bounds;
    // The 8 extra points leave room for the soft shadow; beyond the screen nothing is placed.
    std::optional<HubRect> area = bounds->grown(8).intersected(screen);
    // A blob at the bottom edge never reaches below the edge line, into a panel beneath.
    if (area && frame.field.edge && frame.field.edge->inward.y() > 0) {
        const double bottom = std::max(area->minY(), frame.field.edge->point.y());
        area = HubRect{area->x, bottom, area->width, area->maxY() - bottom};
    }
    if (!area || area->width < 1 || area->height < 1) {
        window_->orderOut();
        return;
    }
    const double left = std::floor(area->minX());
    const double bottom = std::floor(area->minY());
    // Rounded outwards to whole points: 10.4 to 30.2 becomes 10 with width 21.
    const HubRect placed{left, bottom, std::ceil(area->maxX()) - left, std::ceil(area->maxY()) - bottom};
    const QRect geometry = flip.down(placed).toRect();
    if (window_->geometry() != geometry)
        window_->setGeometry(geometry);

    LiquidHubView& view = *view_;
    view.content = frame.content;
    view.frame = placed;
    view.time = now - started_;
    view.elapsed = now - modeStarted_;
    view.heights = voice_.heights;
    view.reduceMotion = reduceMotion;
    const double scale = window_->devicePixelRatioF() > 0 ? window_->devicePixelRatioF() : 2;
    const QSizeF size(placed.width, placed.height);
    const QPointF origin(placed.x, placed.y);
    // Rendering the mask is the costly part, so it is skipped while shape, size and origin are
    // unchanged; the glyph and the dots animate by repainting alone.
    if (!(view.cachedField == frame.field && view.cachedSize == size && view.cachedOrigin == origin)) {
        view.cachedField = frame.field;
        view.cachedSize = size;
        view.cachedOrigin = origin;
        const int w = int(std::lround(scale * size.width()));
        const int h = int(std::lround(scale * size.height()));
        view.image = QImage();
        if (w >= 1 && h >= 1) {
            QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
            frame.field.renderInto(image.bits(), w, h, origin, 1 / scale);
            image.setDevicePixelRatio(scale);
            view.image = std::move(image);
        }
        if (!screens_.compositing()) {
            // Without a compositor the transparent pixels would be black: the window is only where the blob is.
            const QImage mask = view.image.scaled(geometry.size()).createAlphaMask();
            const QRegion drawnRegion(QBitmap::fromImage(mask));
            screens_.setShape(window_->windowHandle(), drawnRegion.isEmpty() ? QRegion(0, 0, 1, 1) : drawnRegion);
            // Reports the drawn area in Qt's global coordinates, and just when the mask was
            // rendered anew without a compositor.
            if (drawn)
                drawn(drawnRegion.translated(geometry.topLeft()));
        }
    }
    // Comes after the view has received its content and frame, which the region is computed from.
    updateInput();
    view.update();
    // Raising just a hidden window avoids restacking it on every frame.
    if (!window_->isVisible())
        window_->orderFront();
}

void LiquidHub::updateInput()
{
    const LiquidContent& content = *view_->content;
    // During a drag or an arrival the button isn't drawn, so the body takes no clicks either.
    const bool stop = state_.extra && state_.extra->kind == LiquidHubState::Extra::Kind::stop && !drag_ && !arrival_;
    QRegion region;
    if (stop) {
        // Only the body takes clicks; everything around it reaches the windows below.
        const QPointF middle = view_->toView(content.clip.center);
        region = QRegion(QRectF(middle.x() - content.clip.half.width(), middle.y() - content.clip.half.height(),
            2 * content.clip.half.width(), 2 * content.clip.half.height())
                .toAlignedRect());
    }
    setInputRegion(region);
}

void LiquidHub::setInputRegion(const QRegion& region)
{
    // The window id is part of the key: if Qt creates the native window anew, the region is given
    // again even though it hasn't changed.
    const std::pair<WId, QRegion> given{window_->winId(), region};
    if (inputRegion_ == given)
        return;
    screens_.setInputRegion(window_->windowHandle(), region);
    inputRegion_ = given;
}

QVariantMap LiquidHub::verificationSnapshot() const
{
    const QRect frame = window_->geometry();
    const HubRect placed = view_->frame;
    // The position is in the hub's coordinates with y up, while the size comes from the window's
    // actual geometry.
    return {
        {QStringLiteral("visible"), window_->isVisible()},
        {QStringLiteral("x"), placed.x},
        {QStringLiteral("y"), placed.y},
        {QStringLiteral("width"), double(frame.width())},
        {QStringLiteral("height"), double(frame.height())},
        {QStringLiteral("out"), out_.value},
        {QStringLiteral("stretch"), stretch_.value},
        {QStringLiteral("dragging"), drag_.has_value()},
    };
}

} // namespace zindle
