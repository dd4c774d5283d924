/*
 * Lays out and paints the black band whose wings open on either side of the notch, and switches
 * the controls inside it. refresh() turns the presentation and session state into what is visible,
 * while reveal() moves the outline, at once or over a timed animation. Both end by masking the
 * children to currentPath(), the same outline that paintEvent() fills, so controls never show
 * outside the band. Positions are measured from the housing's left edge, which stays at
 * leftCapacity however wide the wings are. The buttons act on the session or the presentation
 * flags and leave it to a later refresh() to show the result.
 */
#include "Hub/NativeNotchStrip.h"

#include "AppStore/AppShared.h"
#include "AppStore/DictationSession.h"
#include "AppStore/SessionState.h"
#include "Core/WritingStyle.h"
#include "Feedback/MediaClock.h"
#include "Hub/HubStyle.h"
#include "Kit/BrandMark.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/SymbolIcon.h"
#include "Kit/VoiceSignatureView.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace zindle {
namespace {

// Length of a whole reveal, about 30 ticks of the 16 ms clock.
constexpr double revealSeconds = 0.48;

QString toneSymbolName(DictationTone tone)
{
    switch (tone) {
    case DictationTone::casual:
        return QStringLiteral("bubble.left.and.bubble.right");
    case DictationTone::normal:
        return QStringLiteral("text.alignleft");
    case DictationTone::formal:
        return QStringLiteral("briefcase");
    }
    return {};
}

// Negative sizes become zero, since a width derived from a collapsed wing can fall below it: a
// notice in a wing of width 0 would ask for -28. The result is rounded to whole pixels.
void place(QWidget* widget, double x, double y, double width, double height)
{
    widget->setGeometry(QRectF(x, y, std::max(0.0, width), std::max(0.0, height)).toRect());
}

} // namespace

// The top edge spans the full width and curves inwards to sides inset by t, so the shape flares
// where it meets the screen edge; the bottom corners round the usual way. For a 200 by 32
// rectangle t is 5 and b is 11: the sides stand at 5 and 195, and the flat bottom runs from 16 to
// 184. Low bands scale both down, so at height 20 they are 4 and 10.
QPainterPath NotchOutline::path(const QRectF& rect)
{
    const double w = rect.width();
    const double h = rect.height();
    const double t = std::min(h / 5, 5.0);
    const double b = std::min(h / 2, 11.0);
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.quadTo(w - t, 0, w - t, t);
    path.lineTo(w - t, h - b);
    path.quadTo(w - t, h, w - t - b, h);
    path.lineTo(t + b, h);
    path.quadTo(t, h, t, h - b);
    path.lineTo(t, t);
    path.quadTo(t, 0, 0, 0);
    path.closeSubpath();
    return path.translated(rect.topLeft());
}

QStringList HubMoveActions::names()
{
    return {QStringLiteral("Move to notch"), QStringLiteral("Move to left edge"), QStringLiteral("Move to right edge")};
}

// Matches by position in names(), so the order there and the order of these tests must change
// together. An unknown name answers false.
bool HubMoveActions::perform(const QString& name) const
{
    const QStringList all = names();
    if (name == all[0])
        return toNotch();
    if (name == all[1])
        return toLeft();
    if (name == all[2])
        return toRight();
    return false;
}

bool HubMoveActions::toNotch() const
{
    return moveTo(HubPlacement::Notch{});
}

bool HubMoveActions::toLeft() const
{
    return moveTo(HubPlacement::Edge{HubEdge::left, 0.5});
}

bool HubMoveActions::toRight() const
{
    return moveTo(HubPlacement::Edge{HubEdge::right, 0.5});
}

// True means that the move callback was called, not that the hub has moved; without a callback the
// answer is false.
bool HubMoveActions::moveTo(const HubPlacement::Spot& spot) const
{
    if (!move)
        return false;
    move(spot);
    return true;
}

NotchIcon::NotchIcon(const QString& label, const QString& symbol, std::function<void()> action, QWidget* parent)
    : QPushButton(parent), symbol_(symbol)
{
    AccessibleDetails::install();
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(label);
    setAccessibleName(label);
    setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    setSymbolSize(13);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

// click() does nothing on a disabled button, so that case is answered with false rather than
// reported as a press.
bool NotchIcon::accessiblePress()
{
    if (!isEnabled())
        return false;
    click();
    return true;
}

// Only buttons that were given moveActions offer the moves; in the strip these are the clipboard,
// file dump and dictate buttons.
QStringList NotchIcon::accessibleActions() const
{
    return moveActions ? HubMoveActions::names() : QStringList();
}

bool NotchIcon::performAccessibleAction(const QString& name)
{
    return moveActions && moveActions->perform(name);
}

// Draws the symbol anew for each size and sets the icon size with it, as the button would
// otherwise keep painting at its former size. Hovering switches between 13 and 15 without changing
// the button's own geometry.
void NotchIcon::setSymbolSize(double size)
{
    setIcon(symbolIcon(symbol_, size, HubStyle::accent()));
    setIconSize(QSize(int(size), int(size)));
}

void NotchIcon::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    setSymbolSize(15);
    if (hover)
        hover(true);
}

void NotchIcon::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    setSymbolSize(13);
    if (hover)
        hover(false);
}

HubTabView::HubTabView()
{
    AccessibleDetails::install();
    resize(44, 16);
    setToolTip(QStringLiteral("Zindle. Drag to move"));
    setAccessibleName(QStringLiteral("Zindle quick access"));
    setAttribute(Qt::WA_TranslucentBackground);
}

bool HubTabView::accessiblePress()
{
    if (press)
        press();
    return true;
}

// Children go into two hosts, one for each wing, so that placing, hiding or masking a host covers
// the controls in it. The waveform keeps a reference to the signal, and the strip one to the
// presentation state.
NativeNotchStrip::NativeNotchStrip(HubSubjects subjects, HubPresentation& state, const WaveformSignal& signal)
    : subjects_(subjects),
      state_(state),
      leftHost_(new QWidget(this)),
      rightHost_(new QWidget(this)),
      waveform_(new VoiceSignatureView(signal)),
      visitingEmblem_(new QLabel(this)),
      toneSymbol_(new QLabel),
      feedback_(new QLabel),
      revealClock_(new QTimer(this))
{
    resize(400, 32);
    setAttribute(Qt::WA_TranslucentBackground);
    visitingEmblem_->setScaledContents(true);
    visitingEmblem_->setPixmap(BrandMark::emblem());

    // Becomes null once the strip is destroyed, so a callback that runs after that does nothing.
    QPointer<NativeNotchStrip> self(this);
    clipboard_ = new NotchIcon(QStringLiteral("Clipboard"), QStringLiteral("clipboard"), [self] {
        if (!self)
            return;
        // Each of the two popup buttons clears the other's flag before setting its own, so opening
        // one popup closes the other.
        self->state_.filesExpanded = false;
        self->state_.historyExpanded = true;
    });
    fileDump_ = new NotchIcon(QStringLiteral("File dump"), QStringLiteral("tray.full"), [self] {
        if (!self)
            return;
        self->state_.historyExpanded = false;
        self->state_.filesExpanded = true;
    });
    mic_ = new NotchIcon(QStringLiteral("Dictate"), QStringLiteral("mic.fill"), [self] {
        if (self)
            self->subjects_.session.begin({.scratchpadOnly = false, .handsFree = true});
    });
    stop_ = new NotchIcon(QStringLiteral("Finish dictation"), QStringLiteral("stop.fill"), [self] {
        if (self)
            self->subjects_.session.finish();
    });
    clipboard_->setParent(leftHost_);
    fileDump_->setParent(leftHost_);
    for (QWidget* child : std::initializer_list<QWidget*>{mic_, stop_, waveform_, feedback_, toneSymbol_})
        child->setParent(rightHost_);
    int index = 0;
    for (NotchIcon* control : {clipboard_, fileDump_, mic_}) {
        // The buttons point at the strip's own member, so a move callback set after construction
        // reaches them too.
        control->moveActions = &moveActions;
        // The callback receives 0 for the clipboard, 1 for the file dump and 2 for the dictate
        // button.
        control->hover = [self, index](bool inside) {
            if (self && self->controlHover)
                self->controlHover(index, inside);
        };
        ++index;
    }
    feedback_->setFont(HubStyle::font(10, QFont::Medium));
    feedback_->setAlignment(Qt::AlignCenter);
    feedback_->setTextFormat(Qt::PlainText);
    QPalette palette = feedback_->palette();
    palette.setColor(QPalette::WindowText, HubStyle::accent());
    feedback_->setPalette(palette);
    toneSymbol_->setScaledContents(true);

    revealClock_->setTimerType(Qt::PreciseTimer);
    // Integer division gives 16 ms. The tick only triggers redraws; progress is taken from
    // mediaTime(), so a late tick drops a frame without lengthening the reveal.
    revealClock_->setInterval(1000 / 60);
    connect(revealClock_, &QTimer::timeout, this, &NativeNotchStrip::advanceReveal);
    refresh();
}

// Works out what shows first, then hands it to the steps below. clipChildren() has to follow the
// placing, because the masks depend on each child's position and size.
void NativeNotchStrip::refresh()
{
    showRoute();
    placeHosts();
    // An active session with a waveform shows the glyph. Otherwise a glyph that is already up
    // stays until the strip expands or a notice arrives, which avoids a blank wing between the end
    // of a session and its notice. Voice and notice are never both shown: the first case needs an
    // active session, the second needs no notice.
    const bool voiceShown =
        state_.active && state_.waveform ? true : showingWaveform_ && !state_.expanded && !state_.feedback.has_value();
    const bool feedbackShown = !state_.active && !state_.expanded && state_.feedback.has_value();
    // A notice counts as a tone change when its text equals the current tone's name.
    const bool toneShown = feedbackShown && *state_.feedback == toneName(currentTone());
    const bool command = voiceShown && subjects_.app.sessionState().sessionIsDeviceAction;
    showToneOrCommand(toneShown, command);
    showFeedback(feedbackShown, toneShown);
    showVoice(voiceShown);
    showDictateOrStop(voiceShown, feedbackShown);
    clipChildren();
    update();
}

DictationTone NativeNotchStrip::currentTone() const
{
    return subjects_.app.sessionState().dictationTone.get();
}

SessionPhase NativeNotchStrip::currentPhase() const
{
    return subjects_.app.sessionState().phase.get();
}

// The route emblem: the brand's, or with the automatic offline fallback on, the route this dictation takes.
void NativeNotchStrip::showRoute()
{
    const double h = state_.height;
    const bool local = subjects_.app.activeDictationMode() == ProcessingMode::local;
    const QString route = local ? QStringLiteral("Using local models") : QStringLiteral("Using cloud");
    if (subjects_.app.automaticOfflineFallback) {
        visitingEmblem_->setPixmap(symbolPixmap(
            local ? QStringLiteral("laptopcomputer") : QStringLiteral("cloud"), 19.5, Qt::white, devicePixelRatioF()));
        visitingEmblem_->setToolTip(route);
    } else {
        visitingEmblem_->setPixmap(BrandMark::emblem());
        visitingEmblem_->setToolTip({});
    }
    visitingEmblem_->setAccessibleName(route);
    place(visitingEmblem_, state_.leftCapacity - 27, (h - 19.5) / 2 - 1.25, 19.5, 19.5);
    // The emblem lies over the place of the file dump button, so it shows only while the strip is
    // not expanded and the left host only while it is.
    visitingEmblem_->setVisible(state_.active && state_.waveform && !state_.expanded);
}

// The two wings' hosts either side of the housing, and the controls that keep their place in them.
void NativeNotchStrip::placeHosts()
{
    // With leftCapacity 120 and notchWidth 180, the left host covers 36 to 120 and the right one
    // 300 to 460. The hosts don't move as the wings open; the outline uncovers them.
    const double h = state_.height;
    const double v = (h - 28) / 2;
    const double c = state_.leftCapacity;
    const double n = state_.notchWidth;
    place(leftHost_, c - 84, 0, 84, h);
    leftHost_->setVisible(state_.expanded && state_.leftWidth >= 1);
    place(clipboard_, 9, v, 32, 28);
    place(fileDump_, 45, v, 32, 28);

    place(rightHost_, c + n, 0, 160, h);
    // Beside a real notch the stop button and the glyph sit 4 closer to the housing.
    const double d = n > 0 ? 4 : 0;
    place(mic_, 7, v, 32, 28);
    place(stop_, 63 - d, (h - 24) / 2, 24, 24);
    place(waveform_, 4 - d, v, 56, 28);
}

// One label serves both uses, as a command needs the voice glyph and a tone needs a notice, and
// those exclude each other. The command symbol stands after the glyph, which ends at 60 or less;
// the tone symbol stands at the start of the wing.
void NativeNotchStrip::showToneOrCommand(bool toneShown, bool command)
{
    const double h = state_.height;
    const double e = state_.notchWidth > 0 ? 8 : 0;
    const DictationTone tone = currentTone();
    const QString symbol = command ? QStringLiteral("command") : toneSymbolName(tone);
    toneSymbol_->setPixmap(symbolPixmap(symbol, 15, HubStyle::accent(), devicePixelRatioF()));
    toneSymbol_->setAccessibleName(command ? QStringLiteral("Device command") : toneName(tone));
    toneSymbol_->setToolTip(
        command ? QStringLiteral("Device command \u2014 release to run, Escape to cancel") : QString());
    place(toneSymbol_, command ? 69 : 12 - e, (h - 15) / 2, 17, 15);
    toneSymbol_->setVisible(command || toneShown);
}

// A tone's notice makes room for the tone's symbol before it.
void NativeNotchStrip::showFeedback(bool shown, bool toneShown)
{
    const double h = state_.height;
    const double e = state_.notchWidth > 0 ? 8 : 0;
    feedback_->setText(state_.feedback.value_or(QString()));
    // With the tone symbol the text ends 10 before the wing's edge, with or without a notch: in a
    // wing of 100 beside a notch it runs from 24 to 90. Without the symbol it keeps 14 on both
    // sides.
    place(feedback_, toneShown ? 32 - e : 14, (h - 15) / 2, state_.rightWidth - (toneShown ? 42 - e : 28), 15);
    feedback_->setVisible(shown);
    feedback_->setToolTip(
        currentPhase() == SessionPhase::failed ? subjects_.app.sessionState().message.get() : QString());
}

// The voice glyph follows the session's phase while it shows, and fades in when it appears.
void NativeNotchStrip::showVoice(bool shown)
{
    const bool reduceMotion = InterfaceEnvironment::current().reduceMotion();
    waveform_->setReduceMotion(reduceMotion);
    waveform_->setPhase(shown ? currentPhase() : SessionPhase::idle);
    waveform_->setAccessibleName(subjects_.app.sessionTitle());
    // Only the change from hidden to shown starts a fade, so repeated refreshes leave a visible
    // glyph alone. showingWaveform_ is updated last because this test needs its former value, and
    // the next refresh() reads it to decide whether the glyph stays.
    if (shown && !showingWaveform_) {
        if (reduceMotion)
            waveform_->setGraphicsEffect(nullptr);
        else
            fadeInVoice();
    }
    waveform_->setVisible(shown);
    showingWaveform_ = shown;
}

void NativeNotchStrip::fadeInVoice()
{
    auto* fade = new QGraphicsOpacityEffect(waveform_);
    waveform_->setGraphicsEffect(fade);
    // The animation belongs to the effect and the effect to the waveform, so setting another
    // effect also ends a fade that is still running.
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(160);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QPropertyAnimation::finished, waveform_, [this] { waveform_->setGraphicsEffect(nullptr); });
    animation->start();
}

// Beside the voice glyph, the stop button of a hands-free recording; else the dictate button, unless a notice
// takes the wing.
void NativeNotchStrip::showDictateOrStop(bool voiceShown, bool feedbackShown)
{
    if (voiceShown) {
        mic_->hide();
        const SessionPhase phase = currentPhase();
        // A recording that is not hands-free gets no stop button here, and neither does a phase
        // after recording.
        const bool stoppable = state_.active && subjects_.app.sessionState().handsFreeRecording &&
            (phase == SessionPhase::preparing || phase == SessionPhase::recording);
        stop_->setVisible(stoppable);
    } else {
        stop_->hide();
        mic_->setVisible(!feedbackShown && !(state_.rightWidth < 1));
    }
}

// The controls and the emblem show only inside the revealed outline, as the band itself does: the emblem waits
// left of the housing until the left wing opens for it.
void NativeNotchStrip::clipChildren()
{
    const QPainterPath outline = currentPath();
    for (QWidget* child : {leftHost_, rightHost_, static_cast<QWidget*>(visitingEmblem_)}) {
        // A mask is in the child's own coordinates, so the outline is shifted back by the child's
        // position first. Masked-out parts also take no mouse input.
        const QRegion inside =
            QRegion(outline.translated(-QPointF(child->pos())).toFillPolygon().toPolygon()) & QRegion(child->rect());
        // An empty mask would mean no mask at all; a pixel outside the child hides all of it.
        child->setMask(inside.isEmpty() ? QRegion(-1, -1, 1, 1) : inside);
    }
}

// Shifts the outline so that the housing stays put: with leftCapacity 120, notchWidth 180 and
// wings of 80 and 60, it is 320 wide and starts at 40, leaving the housing at 120 to 300. Without
// a notch the band is a capsule.
QPainterPath NativeNotchStrip::pathFor(NotchWings wings) const
{
    const double n = state_.notchWidth;
    const double h = state_.height;
    const double w = n + wings.left + wings.right;
    QPainterPath path;
    if (n > 0) {
        path = NotchOutline::path(QRectF(0, 0, w, h));
    } else {
        path.addRoundedRect(QRectF(0, 0, w, h), h / 2, h / 2);
    }
    return path.translated(state_.leftCapacity - wings.left, 0);
}

void NativeNotchStrip::reveal(const NotchMotion& motion, bool animated)
{
    // Stored even when animated, since currentPath() falls back to it once the motion is cleared.
    // A call without animation also cancels a reveal in progress.
    revealTo_ = motion.to;
    if (animated) {
        revealMotion_ = motion;
        revealClock_->start();
    } else {
        revealMotion_.reset();
        revealClock_->stop();
    }
    outlineMoved();
}

// The masks, the painted band and the listener have to follow each step of the outline together,
// or controls would show outside the band.
void NativeNotchStrip::outlineMoved()
{
    clipChildren();
    update();
    if (revealed)
        revealed(currentPath());
}

void NativeNotchStrip::advanceReveal()
{
    // The motion is cleared before the last redraw, so that the final frame shows exactly
    // revealTo_ rather than an interpolated outline.
    if (revealMotion_ && (mediaTime() - revealMotion_->started) / revealSeconds >= 1) {
        revealMotion_.reset();
        revealClock_->stop();
    }
    outlineMoved();
}

bool NativeNotchStrip::revealAnimating() const
{
    return revealMotion_.has_value();
}

QPainterPath NativeNotchStrip::currentPath() const
{
    if (!revealMotion_)
        return pathFor(revealTo_);
    // Elapsed time as a share of the reveal: 0.12 s after the start it is 0.25. It can pass 1 if a
    // paint comes after the end but before the tick that clears the motion.
    const double fraction = (mediaTime() - revealMotion_->started) / revealSeconds;
    return pathFor(NotchWings::interpolate(revealMotion_->from, revealMotion_->to, fraction));
}

void NativeNotchStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(currentPath(), Qt::black);
}

// Sorts a copy of the frame intervals and takes the upper middle one as the median. Intervals of
// 0.016, 0.016, 0.020 and 0.050 s give 0.020, hence 50 FPS, and one long frame, as only the last
// exceeds 1/30 s. With no samples the rate is 0, which avoids a division by zero.
QVariantMap NativeNotchStrip::wavePerformance() const
{
    std::vector<double> intervals(waveform_->frameIntervals().begin(), waveform_->frameIntervals().end());
    std::sort(intervals.begin(), intervals.end());
    const double middle = intervals.empty() ? 0 : intervals[intervals.size() / 2];
    const auto longFrames = std::count_if(intervals.begin(), intervals.end(), [](double i) { return i > 1.0 / 30; });
    return {
        {QStringLiteral("renderer"), QStringLiteral("Qt vector")},
        {QStringLiteral("renderedFrames"), waveform_->renderedFrames()},
        {QStringLiteral("medianFPS"), middle > 0 ? 1 / middle : 0.0},
        {QStringLiteral("longFrames"), qlonglong(longFrames)},
        {QStringLiteral("sampleCount"), qlonglong(intervals.size())},
    };
}

} // namespace zindle
