/*
 * Turns the app's session phases, hub placement and pointer events into what the hub's windows
 * show. Observers post their work to a later turn of the event loop; handlers such as
 * phaseChanged() then write presentation_ and call layout(), while liquidState() reads the same
 * fields to choose the glyph and text. A session normally passes from show() through the active
 * phases to a short hold on completion and then hide(). Timed steps run as coroutines, so each
 * looks again at the panel, the generation or its stop token after waiting. Setup must join the
 * views and subscribe before the first layout.
 */
#include "Hub/RecordingPanel.h"

#include "AppStore/AppShared.h"
#include "AppStore/DictationSession.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/SessionState.h"
#include "Core/WritingStyle.h"
#include "Feedback/MediaClock.h"
#include "Hub/ClipboardGlassSurface.h"
#include "Hub/DictationResultView.h"
#include "Hub/FileDumpPopover.h"
#include "Hub/HubWindow.h"
#include "Hub/NativeNotchClipboard.h"
#include "Hub/NativeNotchStrip.h"
#include "Kit/InterfaceEnvironment.h"

#include <QTimer>

namespace zindle {
namespace {

// Runs `call` on a later turn of the loop, unless `context` is gone by then.
template <class Call>
void later(QObject* context, Call call)
{
    // A queued call is dropped once its context is destroyed, so deleting subscriptions_ stops
    // both the observers and the work they have already posted.
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

} // namespace

// The strip keeps a reference to presentation_, not a copy, so what the panel writes there is what
// the strip reads at its next refresh. A preview gets no pointer timer, which is why timer_ can be
// null later on.
RecordingPanel::RecordingPanel(HubSubjects subjects, HubServices services, bool preview)
    : subjects_(subjects),
      services_(std::move(services)),
      preview_(preview),
      subscriptions_(std::make_unique<QObject>()),
      panel_(new HubWindow),
      clipboardPanel_(new HubWindow),
      resultPanel_(new HubWindow),
      tab_(new HubWindow),
      tabView_(new HubTabView),
      resultView_(new DictationResultView),
      strip_(new NativeNotchStrip(subjects, presentation_, services_.waveform)),
      liquid_(std::make_unique<LiquidHub>(services_.waveform, services_.screens)),
      clipboardView_(new NativeNotchClipboard(subjects, services_)),
      textClipboardSurface_(new ClipboardGlassSurface(clipboardView_))
{
    panel_->setWindowTitle(QStringLiteral("Zindle strip"));
    clipboardPanel_->setWindowTitle(QStringLiteral("Zindle clipboard"));
    resultPanel_->setWindowTitle(QStringLiteral("Zindle result"));
    tab_->setWindowTitle(QStringLiteral("Zindle tab"));
    if (services_.fileDump) {
        // The section is set before the window is shown, so it is already in place when the window
        // appears. The callback holds the app by reference and does not need the panel.
        fileDumpView_ = new FileDumpPopover(*services_.fileDump, [&app = subjects.app] {
            app.section = QStringLiteral("File dump");
            app.showWindow();
        });
        fileDumpSurface_ = new ClipboardGlassSurface(fileDumpView_);
    }

    panel_->setContent(strip_);
    clipboardPanel_->setContent(textClipboardSurface_);
    resultPanel_->setContent(new ClipboardGlassSurface(resultView_));
    // A starting size only: presentResult() sets the geometry anew each time there is text to
    // show.
    resultPanel_->resize(248, 92);
    tab_->setContent(tabView_);
    tab_->draggable = true;

    joinViews();
    subscribe();
    if (!preview_)
        followPointer();
    // The first layout is not animated, as nothing is on screen yet to move from.
    layout(false);
}

void RecordingPanel::joinViews()
{
    // Views and windows keep these callbacks, so each one that needs the panel goes through a
    // guarded pointer and does nothing once the panel is gone.
    QPointer<RecordingPanel> self(this);
    resultView_->copyText = [self](const QString& text) {
        return self && self->services_.copy && self->services_.copy(text);
    };
    resultView_->dismiss = [self] {
        if (self)
            self->dismissResult();
    };
    strip_->controlHover = [self](int index, bool inside) {
        if (self)
            self->controlHovered(index, inside);
    };
    liquid_->onStop = [&session = subjects_.session] { session.finish(); };
    auto openOut = [self] {
        if (!self)
            return;
        // Opening by click or press pins the hub, unlike opening through setExpanded() alone. The
        // pin is dropped when setExpanded() closes the hub, or by hide().
        self->pinned_ = true;
        self->setExpanded(true);
    };
    tab_->clicked = openOut;
    tabView_->press = openOut;
    auto dragged = [self](HubDragPhase phase, QPointF pointer) {
        if (self)
            self->drag(phase, pointer);
    };
    tab_->dragged = dragged;
    panel_->dragged = dragged;
    auto moved = [self](const HubPlacement::Spot& spot) {
        if (self)
            self->move(spot);
    };
    tabView_->moveActions.move = moved;
    strip_->moveActions.move = moved;
    strip_->revealed = [self](const QPainterPath&) {
        if (self)
            self->stripRevealed();
    };
    liquid_->drawn = [self](const QRegion& drawn) {
        // Without a compositor the tab, which lies under the blob, is cut to the blob so that it shows no black.
        if (!self || !self->tab_->isVisible())
            return;
        // The blob's region is moved into the tab's own coordinates and cut to its bounds: with
        // the tab at (100, 50), a blob starting at (110, 60) starts at (10, 10) in the shape. If
        // the two do not overlap, a single pixel stands in for the empty region.
        const QRegion own = drawn.translated(-self->tab_->geometry().topLeft()) & QRegion(self->tab_->rect());
        self->services_.screens.setShape(self->tab_->windowHandle(), own.isEmpty() ? QRegion(0, 0, 1, 1) : own);
    };
}

// Pointer tracking has two sources: a 60 ms timer that samples, and events that start the timer
// again if it has stopped.
void RecordingPanel::followPointer()
{
    timer_ = new QTimer(this);
    timer_->setInterval(60);
    connect(timer_, &QTimer::timeout, this, &RecordingPanel::trackPointer);
    connect(&services_.screens, &Screens::pointerMoved, this, &RecordingPanel::pollPointer);
    // A warped pointer moves no device: its arrival over a hub window is told by the window itself.
    for (HubWindow* window : {panel_, clipboardPanel_, tab_})
        window->installEventFilter(this);
    tracking_ = true;
    timer_->start();
}

RecordingPanel::~RecordingPanel()
{
    // The subscriptions go first because a QPointer to the panel still reads as alive while this
    // body runs; a late observer would pass its check and touch windows that are being deleted.
    subscriptions_.reset();
    completionTask_.cancel();
    mascotTask_.cancel();
    holdTask_.cancel();
    waveformTask_.cancel();
    for (HubWindow* window : {panel_, clipboardPanel_, resultPanel_, tab_})
        delete window;
    delete fileDumpSurface_;
    delete textClipboardSurface_;
}

// Everything here is bound to subscriptions_, not to the panel, so it can be cut off as one by
// replacing that object. Handlers run a turn later, after the code that changed the value has
// finished.
void RecordingPanel::subscribe()
{
    AppShared& app = subjects_.app;
    NotesLibrary& library = subjects_.library;
    QObject* context = subscriptions_.get();
    QPointer<RecordingPanel> self(this);
    library.clipboardItems.observe(context, [self, context](const std::vector<ClipboardEntry>&) {
        later(context, [self] {
            if (self)
                self->clipboardView_->refresh();
        });
    });
    auto lastCopied = std::make_shared<bool>(library.copied);
    library.copied.observe(context, [self, context, lastCopied](bool copied) {
        // Only real changes pass: going from false to true refreshes, while a second true finds
        // the stored value equal and stops here. The phase and placement observers below filter in
        // the same way.
        if (std::exchange(*lastCopied, copied) == copied)
            return;
        later(context, [self] {
            if (self)
                self->clipboardView_->refresh();
        });
    });
    selectPreferredScreen();
    // Both popup flags share this handler. controlHovered() writes them one after the other, and
    // the deferred call runs only when both have their new values.
    auto popups = [self, context](bool) {
        later(context, [self] {
            if (self)
                self->layoutClipboard();
        });
    };
    presentation_.historyExpanded.observe(context, popups);
    presentation_.filesExpanded.observe(context, popups);
    auto lastPhase = std::make_shared<SessionPhase>(app.sessionState().phase);
    app.sessionState().phase.observe(context, [self, context, lastPhase](SessionPhase phase) {
        if (std::exchange(*lastPhase, phase) == phase)
            return;
        later(context, [self, phase] {
            if (self)
                self->phaseChanged(phase);
        });
    });
    auto lastPlacement = std::make_shared<HubPlacement>(app.preferences->hubPlacement());
    app.preferences.observe(context, [self, context, lastPlacement](const Personalization& preferences) {
        // Preferences hold more than the placement, so a change to another setting must not lay
        // the hub out again.
        const HubPlacement placement = preferences.hubPlacement();
        if (std::exchange(*lastPlacement, placement) == placement)
            return;
        later(context, [self] {
            if (self)
                self->placementChanged();
        });
    });
    connect(&services_.screens, &Screens::changed, context, [self, context] {
        later(context, [self] {
            if (self)
                self->placementChanged();
        });
    });
}

void RecordingPanel::placementChanged()
{
    // The screen is chosen before the layout, which then jumps to the new place without animation.
    selectPreferredScreen();
    layout(false);
}

void RecordingPanel::show()
{
    if (presentation_.active)
        return;
    // A hold left from the previous session would otherwise hide the hub in the middle of this
    // one.
    holdTask_.cancel();
    holdTask_ = {};
    completing_ = false;
    resultPanel_->orderOut();
    resultView_->show(QString(), std::nullopt);
    // Each show, hide, tone notice or close takes a new generation, so a delayed step can tell
    // that the hub it was started for has been replaced.
    const int generation = ++generation_;
    selectPreferredScreen();
    presentation_.expanded = false;
    presentation_.historyExpanded = false;
    presentation_.filesExpanded = false;
    presentation_.hoveredControl.reset();
    presentation_.feedback.reset();
    presentation_.active = true;
    presentation_.waveform = false;
    layout(true);
    raiseWindows();
    // The strip comes out first; the voice glyph follows unless the hub was hidden or shown anew meanwhile.
    waveformTask_.cancel();
    // The panel and generation are passed as arguments because a coroutine copies its parameters
    // into its frame, whereas captures would die with the temporary lambda.
    waveformTask_ = spawn([](QPointer<RecordingPanel> self, int generation) -> Task<void> {
        try {
            co_await sleepFor(Clock::Duration(120));
        } catch (const TaskCancelled&) {}
        // A cancelled wait also arrives here, since the exception is swallowed. It is the
        // generation that turns it away: show() raises the number before cancelling the older
        // task.
        if (!self || self->generation_ != generation || !self->presentation_.active)
            co_return;
        self->presentation_.waveform = true;
        self->layout(true);
    }(QPointer<RecordingPanel>(this), generation));
}

void RecordingPanel::raiseWindows()
{
    // Windows that bypass the window manager stay where they were stacked: one mapped since, a full-screen one
    // too, lies above them until they are raised again.
    for (HubWindow* window : {tab_, panel_, &liquid_->window(), clipboardPanel_, resultPanel_}) {
        if (window->isVisible())
            window->raise();
    }
}

void RecordingPanel::hide()
{
    // A voice glyph still waiting for its 120 ms sees the new number and does not appear on a
    // hidden hub.
    ++generation_;
    presentation_.active = false;
    presentation_.waveform = false;
    presentation_.feedback.reset();
    presentation_.expanded = false;
    presentation_.historyExpanded = false;
    presentation_.filesExpanded = false;
    presentation_.hoveredControl.reset();
    hoveredSince_.reset();
    leftSince_.reset();
    pinned_ = false;
    layout(true);
}

void RecordingPanel::showTone()
{
    ++generation_;
    selectPreferredScreen();
    presentation_.active = false;
    presentation_.waveform = false;
    presentation_.expanded = false;
    presentation_.historyExpanded = false;
    presentation_.filesExpanded = false;
    // The tone's name travels as ordinary feedback text, so liquidState() shows it like any other
    // notice once active is false.
    presentation_.feedback = toneName(subjects_.app.sessionState().dictationTone.get());
    layout(true);
}

void RecordingPanel::refreshStrip()
{
    strip_->refresh();
}

// Cases are tried in order: an active phase, a plain completion, a completion or recovery with a
// notice, a failure, and hiding for the rest. Timers of the previous phase are cancelled first,
// whichever case follows.
void RecordingPanel::phaseChanged(SessionPhase phase)
{
    const SessionState& state = subjects_.app.sessionState();
    if (state.phase.get() != phase)
        return; // a newer phase has its own event
    mascotTask_.cancel();
    mascotTask_ = {};
    presentation_.mascotPeek = false;
    if (phase == SessionPhase::recording)
        startMascotPeek();
    holdTask_.cancel();
    holdTask_ = {};

    if (isActive(phase)) {
        completing_ = false;
        if (!presentation_.active)
            show();
        layout(true);
        return;
    }
    const std::optional<QString>& notice = state.overlayNotice.get();
    if (phase == SessionPhase::complete && !notice && presentation_.active) {
        // Set before the layout so the glyph shows done. The hub stays active through the hold,
        // which also keeps setExpanded() from opening it.
        completing_ = true;
        layout(true);
        startHold();
        return;
    }
    if (notice && (phase == SessionPhase::complete || phase == SessionPhase::recovery)) {
        completing_ = false;
        presentation_.active = false;
        presentation_.waveform = false;
        presentation_.feedback = *notice;
        presentation_.expanded = false;
        layout(true);
        // A recovery also offers the saved transcript in the result window, if there is one; a
        // completion with a notice shows the notice alone.
        if (phase == SessionPhase::recovery && state.lastTranscript->has_value())
            presentResult((*state.lastTranscript.get()).text);
        return;
    }
    completing_ = false;
    if (phase == SessionPhase::failed) {
        presentation_.active = false;
        presentation_.waveform = false;
        presentation_.feedback =
            state.sessionIsDeviceAction ? QStringLiteral("Command failed") : QStringLiteral("Try again");
        presentation_.expanded = false;
        layout(true);
        return;
    }
    // Reached by the remaining phases, and by a completion without a notice when the hub was not
    // active, so there is nothing to hold.
    hide();
}

void RecordingPanel::startHold()
{
    const bool reduceMotion = InterfaceEnvironment::current().reduceMotion();
    holdTask_ = spawn([](QPointer<RecordingPanel> self, bool reduceMotion) -> Task<void> {
        try {
            // The finished state stays for 1.1 s, or 0.7 s with reduced motion.
            co_await sleepFor(Clock::Duration(reduceMotion ? 700 : 1100));
        } catch (const TaskCancelled&) {}
        const std::stop_token token = co_await currentStopToken();
        // Cancelling ends the sleep early but not the coroutine, so without this test a cancelled
        // hold would hide the hub at once.
        if (!self || token.stop_requested())
            co_return;
        // A session that began during the wait keeps the hub.
        if (!isActive(self->subjects_.app.sessionState().phase)) {
            self->completing_ = false;
            self->hide();
        }
    }(QPointer<RecordingPanel>(this), reduceMotion));
}

bool RecordingPanel::screenHasHousing(const HubGeometry& geometry) const
{
    return geometry.notch().has_value();
}

// Shows the peek once per recording, from about 45.35 s to 47.15 s after the phase begins, and
// only in the notch placement on a screen with a notch and without reduced motion. Cancellation is
// not caught here: it ends the coroutine at its current wait, and phaseChanged() clears mascotPeek
// itself.
void RecordingPanel::startMascotPeek()
{
    mascotTask_ = spawn([](QPointer<RecordingPanel> self) -> Task<void> {
        co_await sleepFor(Clock::Duration(45000));
        if (!self || self->subjects_.app.sessionState().phase.get() != SessionPhase::recording)
            co_return;
        const std::optional<HubGeometry> geometry = self->geometry();
        if (!geometry || !std::holds_alternative<HubPlacement::Notch>(geometry->placement.spot()) ||
            !self->screenHasHousing(*geometry) || InterfaceEnvironment::current().reduceMotion())
            co_return;
        co_await sleepFor(Clock::Duration(350));
        if (!self)
            co_return;
        self->presentation_.mascotPeek = true;
        self->layout(true);
        co_await sleepFor(Clock::Duration(1800));
        if (!self)
            co_return;
        self->presentation_.mascotPeek = false;
        self->layout(true);
    }(QPointer<RecordingPanel>(this)));
}

void RecordingPanel::presentResult(const QString& text)
{
    if (text.isEmpty())
        return;
    const std::optional<HubGeometry> geometry = this->geometry();
    if (!geometry)
        return;
    resultPanel_->setGeometry(flip().down(geometry->resultFrame()).toRect());
    resultView_->show(text, subjects_.app.sessionState().message.get());
    resultPanel_->orderFront();
    roundCorners(*resultPanel_);
}

void RecordingPanel::dismissResult()
{
    resultPanel_->orderOut();
    resultView_->show(QString(), std::nullopt);
}

void RecordingPanel::setExpanded(bool expanded)
{
    if (presentation_.active)
        return; // a running session is never opened out
    // Done before the equality test, so asking to expand dismisses a result even when the hub is
    // already open.
    if (expanded)
        dismissResult();
    if (presentation_.expanded == expanded)
        return;
    presentation_.expanded = expanded;
    if (!expanded) {
        // Closing takes the pin, both popups and the hovered control with it, so the next opening
        // starts plain.
        pinned_ = false;
        presentation_.historyExpanded = false;
        presentation_.filesExpanded = false;
        presentation_.hoveredControl.reset();
    }
    layout(true);
}

void RecordingPanel::controlHovered(int index, bool inside)
{
    if (!presentation_.expanded || presentation_.active)
        return;
    if (inside) {
        presentation_.hoveredControl = index;
        // Index 0 opens the history and 1 the files; entering a control with another index, such
        // as 2, closes both. At most one popup is open this way.
        presentation_.historyExpanded = index == 0;
        presentation_.filesExpanded = index == 1;
        clipboardLeftSince_.reset();
        return;
    }
    // Enter and leave can arrive crossed: after entering control 1, a late leave from control 0
    // must not clear the hover on 1.
    if (presentation_.hoveredControl != index)
        return;
    // The popup stays open until the pointer poll sees the pointer away from both the control and the popup.
    presentation_.hoveredControl.reset();
    clipboardLeftSince_ = mediaTime();
}

void RecordingPanel::showClipboardAlone()
{
    presentation_.historyExpanded = true;
    layout(false);
    // Hidden after the layout, so that the layout does not have the last word on the strip.
    panel_->hide();
}

void RecordingPanel::close()
{
    liquid_->close();
    holdTask_.cancel();
    ++frameGeneration_;
    // This also stops a pending voice glyph, whose task is not cancelled here.
    ++generation_;
    // With tracking off, pointer events that still arrive cannot start the timer again.
    tracking_ = false;
    if (timer_)
        timer_->stop();
    completionTask_.cancel();
    mascotTask_.cancel();
    // Destroying the old context ends the observers and drops their queued calls; the new one has
    // no subscribers.
    subscriptions_ = std::make_unique<QObject>();
    for (HubWindow* window : {panel_, clipboardPanel_, tab_, resultPanel_})
        window->orderOut();
    resultView_->show(QString(), std::nullopt);
}

bool RecordingPanel::pointerPolling() const
{
    return timer_ && timer_->isActive();
}

void RecordingPanel::pollPointer()
{
    // A running timer is left alone because starting it again restarts its interval: steady motion
    // with events under 60 ms apart would keep putting off the tick. In a preview tracking_ stays
    // false, so the null timer is not touched.
    if (tracking_ && !timer_->isActive())
        timer_->start();
}

bool RecordingPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        pollPointer();
    // The event is only noticed, not consumed, so the window still handles it.
    return QObject::eventFilter(watched, event);
}

// An active session takes precedence over feedback, and with neither the default state is
// returned.
LiquidHubState RecordingPanel::liquidState(const AppShared& app) const
{
    using Mode = PixelGlyph::Mode;
    LiquidHubState state;
    const SessionPhase phase = app.sessionState().phase;
    if (presentation_.active) {
        // The hold shows done whatever the phase says by now.
        if (completing_) {
            state.mode = Mode::done;
        } else {
            switch (phase) {
            case SessionPhase::recording:
                state.mode = Mode::listening;
                break;
            case SessionPhase::transcribing:
            case SessionPhase::cleaning:
                state.mode = Mode::writing;
                break;
            case SessionPhase::complete:
                state.mode = Mode::done;
                break;
            default:
                state.mode = Mode::starting;
                break;
            }
        }
        // The extra appears only while preparing or recording. A device action wins over
        // hands-free, so a hands-free command shows the command mark, not the stop control.
        if ((phase == SessionPhase::preparing || phase == SessionPhase::recording) && !completing_) {
            if (app.sessionState().sessionIsDeviceAction)
                state.extra = LiquidHubState::command();
            else if (app.sessionState().handsFreeRecording)
                state.extra = LiquidHubState::stop();
        }
        return state;
    }
    if (!presentation_.feedback)
        return state;
    const QString& feedback = *presentation_.feedback;
    state.extra = LiquidHubState::text(feedback);
    // The mode depends on the exact wording: "Copied" gives done, while "Try again" after a
    // failure gives resting. Changing one of these notices where it is set means changing it here
    // too. In recovery any text counts as done.
    const bool done = phase == SessionPhase::recovery || feedback == QLatin1String("Done") ||
        feedback == QLatin1String("Copied") || feedback == QLatin1String("In recents");
    state.mode = done ? Mode::done : Mode::resting;
    return state;
}

} // namespace zindle
