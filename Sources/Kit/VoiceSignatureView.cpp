/*
 * Animates the voice glyph by advancing its state in requestFrame and drawing that state later in
 * paintEvent. Changes of phase, motion setting or script time, and being shown, go through
 * updateClock, which either runs the frame timer or stops it and asks for one still frame. Times
 * come from now(), which is the media clock until a script time is set. The frame statistics are
 * the exception and always use the media clock, so they measure the real pace of painting.
 */
#include "Kit/VoiceSignatureView.h"

#include "Feedback/MediaClock.h"
#include "Feedback/WaveformSignal.h"

#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace zindle {
namespace {

// A completed session still counts, so that the finishing animation gets its frames.
bool sessionShown(SessionPhase phase)
{
    return isActive(phase) || phase == SessionPhase::complete;
}

} // namespace

// The three times are copied from one reading of the clock, so the glyph starts with zero elapsed
// time on all of them. This relies on lastFrame_ being declared before the other two.
VoiceSignatureView::VoiceSignatureView(const WaveformSignal& signal, QWidget* parent)
    : QWidget(parent),
      signal_(signal),
      displayClock_(new QTimer(this)),
      lastFrame_(mediaTime()),
      started_(lastFrame_),
      modeStarted_(lastFrame_)
{
    AccessibleDetails::install();
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(labelOf(phase_));
    displayClock_->setTimerType(Qt::PreciseTimer);
    // Integer division gives 16 ms, slightly faster than 60 frames a second.
    displayClock_->setInterval(1000 / 60);
    connect(displayClock_, &QTimer::timeout, this, &VoiceSignatureView::requestFrame);
}

QString VoiceSignatureView::labelOf(SessionPhase phase)
{
    switch (phase) {
    case SessionPhase::idle:
        return QStringLiteral("Ready when you are");
    case SessionPhase::preparing:
        return QStringLiteral("Opening microphone");
    case SessionPhase::recording:
        return QStringLiteral("Listening");
    case SessionPhase::transcribing:
        return QStringLiteral("Transcribing");
    case SessionPhase::cleaning:
        return QStringLiteral("Tidying your words");
    case SessionPhase::complete:
        return QStringLiteral("Text inserted");
    case SessionPhase::recovery:
        return QStringLiteral("Your text is ready");
    case SessionPhase::failed:
        return QStringLiteral("Let's try again");
    }
    return {};
}

PixelGlyph::Mode VoiceSignatureView::modeOf(SessionPhase phase)
{
    using Mode = PixelGlyph::Mode;
    switch (phase) {
    case SessionPhase::preparing:
        return Mode::starting;
    case SessionPhase::recording:
        return Mode::listening;
    case SessionPhase::transcribing:
    case SessionPhase::cleaning:
        return Mode::writing;
    case SessionPhase::complete:
        return Mode::done;
    // Idle, recovery and failed share the resting glyph; their labels tell them apart.
    default:
        return Mode::resting;
    }
}

void VoiceSignatureView::setPhase(SessionPhase phase)
{
    const SessionPhase old = phase_;
    phase_ = phase;
    if (phase == old)
        return;
    modeStarted_ = now();
    // The bars are cleared just on entering a session. A step from one active phase to another
    // keeps them, so they can move on without a jump.
    if (!isActive(old) && isActive(phase))
        voice_ = PixelVoice{};
    updateClock();
}

void VoiceSignatureView::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == reduceMotion_)
        return;
    reduceMotion_ = reduceMotion;
    updateClock();
}

void VoiceSignatureView::runOnScriptTime(double time)
{
    // The first call moves all the reference times to the script's clock, since differences
    // between the two clocks would be meaningless. A first call at 10 and a second at 10.02 give
    // frames with 0 and 0.02 seconds elapsed.
    if (!scriptTime_) {
        started_ = time;
        modeStarted_ = time;
        lastFrame_ = time;
    }
    scriptTime_ = time;
    updateClock();
}

double VoiceSignatureView::now() const
{
    return scriptTime_ ? *scriptTime_ : mediaTime();
}

bool VoiceSignatureView::animating() const
{
    return displayClock_->isActive();
}

void VoiceSignatureView::showEvent(QShowEvent*)
{
    updateClock();
}

void VoiceSignatureView::hideEvent(QHideEvent*)
{
    displayClock_->stop();
    // Forgetting the last paint keeps the hidden time from being recorded as one very long frame.
    previousFrame_.reset();
}

void VoiceSignatureView::updateClock()
{
    setAccessibleName(labelOf(phase_));
    if (!scriptTime_ && isVisible() && sessionShown(phase_) && !reduceMotion_) {
        // A running timer is left alone, because resetting lastFrame_ here would swallow part of
        // the current frame's time.
        if (displayClock_->isActive())
            return;
        // The first tick then measures from now and not from the last frame before the pause.
        lastFrame_ = mediaTime();
        displayClock_->start();
        return;
    }
    displayClock_->stop();
    previousFrame_.reset();
    requestFrame();
}

void VoiceSignatureView::requestFrame()
{
    // A scripted clock's frames count while the glyph is hidden too, so that they do not depend on when it is shown.
    if (!isVisible() && !scriptTime_) {
        previousFrame_.reset();
        return;
    }
    const double time = now();
    // A stall of 0.3 seconds advances the bars by 0.05 at most, and a clock that steps back by
    // nothing. The rest is dropped, as lastFrame_ still takes the real time.
    const double elapsed = std::clamp(time - lastFrame_, 0.0, 0.05);
    lastFrame_ = time;
    double level = 0;
    if (phase_ == SessionPhase::recording) {
        const auto levels = signal_.levels(time, 1, 0.008);
        level = levels.empty() ? 0 : levels[0];
    }
    voice_.advance(level, time - started_, elapsed, reduceMotion_);
    update();
}

void VoiceSignatureView::drawSignature(QPainter& painter, const QRectF& rect, double backingScale) const
{
    painter.save();
    // The glyph is laid out on a 56 × 28 grid and fitted whole: a 112 × 40 rectangle gives a scale
    // of 40 / 28, about 1.43, and a drawing 80 wide in the middle.
    const double scale = std::min(rect.height() / 28, rect.width() / 56);
    painter.translate(rect.center().x() - 28 * scale, rect.center().y() - 14 * scale);
    painter.scale(scale, scale);
    const double time = now();
    PixelGlyph::Frame frame;
    frame.center = {28, 14};
    frame.mode = modeOf(phase_);
    frame.elapsed = time - modeStarted_;
    frame.time = time - started_;
    frame.heights = &voice_.heights;
    frame.glow = scale * backingScale * 0.5;
    frame.flipped = true;
    frame.reduceMotion = reduceMotion_;
    PixelGlyph::draw(painter, frame);
    painter.restore();
}

void VoiceSignatureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A child widget usually has no native window of its own, so the pixel ratio comes from its
    // top-level window, or is 1 without one.
    const QWindow* window =
        windowHandle() ? windowHandle() : (this->window() ? this->window()->windowHandle() : nullptr);
    drawSignature(painter, rect(), window ? window->devicePixelRatio() : 1);
    recordFrame();
}

void VoiceSignatureView::recordFrame()
{
    const double now = mediaTime();
    // Repaints within 5 ms of the last are not counted as frames of the animation. Paints at 0, 16
    // and 18 ms record just the 16; the list keeps the latest 180.
    if (previousFrame_ && now - *previousFrame_ > 0.005) {
        frameIntervals_.push_back(now - *previousFrame_);
        while (frameIntervals_.size() > 180)
            frameIntervals_.pop_front();
    }
    previousFrame_ = now;
    ++renderedFrames_;
}

void VoiceSignatureView::exportFrame(const QString& path, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has to end before the image is saved, hence the block.
        QPainter painter(&image);
        drawSignature(painter, QRectF(0, 0, width, height), 1);
    }
    image.save(path, "PNG");
}

} // namespace zindle
