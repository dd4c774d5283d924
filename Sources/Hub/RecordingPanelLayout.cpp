// RecordingPanel's placement half: the screen it sits on, the layout of its windows for the current state, the
// drag and drop that moves it, and the pointer poll that opens and closes the idle hub.

#include "Hub/RecordingPanel.h"

#include <QPainterPath>
#include <QTimer>

#include "AppStore/AppShared.h"
#include "AppStore/SessionState.h"
#include "Core/WritingStyle.h"
#include "Feedback/MediaClock.h"
#include "Hub/ClipboardGlassSurface.h"
#include "Hub/HubStyle.h"
#include "Hub/HubWindow.h"
#include "Hub/NativeNotchClipboard.h"
#include "Hub/NativeNotchStrip.h"
#include "Kit/InterfaceEnvironment.h"
#include "Support/Async/Clock.h"

namespace zindle {
namespace {

// currentWings divides elapsed time by this, and the sleep of 480 in completeRevealLater has to
// match it, or the motion would end before or after the wings arrive.
constexpr double wingSeconds = 0.48;

bool isNotch(const HubPlacement::Spot& spot)
{
    return std::holds_alternative<HubPlacement::Notch>(spot);
}

// Holds for top-level windows only: a child widget's geometry() is relative to its parent and
// would flip to a wrong place.
HubRect rectOf(const ScreenFlip& flip, const QWidget& widget)
{
    return flip.up(QRectF(widget.geometry()));
}

} // namespace

ScreenFlip RecordingPanel::flip() const
{
    return HubStyle::flipOf(services_.screens.screens());
}

std::optional<ScreenInfo> RecordingPanel::screenWithId(quint32 id) const
{
    for (const ScreenInfo& screen : services_.screens.screens()) {
        if (screen.id == id)
            return screen;
    }
    return std::nullopt;
}

// The saved display wins while it is connected and, for a notch placement, has a notch that is not
// empty. Otherwise a notch placement takes the first notched screen, or the first screen if none
// has one, and other placements take the first screen. Empty only without screens.
std::optional<ScreenInfo> RecordingPanel::preferredScreen() const
{
    const std::vector<ScreenInfo> screens = services_.screens.screens();
    auto firstScreen = [&]() -> std::optional<ScreenInfo> {
        if (screens.empty())
            return std::nullopt;
        return screens.front();
    };
    auto firstNotched = [&]() -> std::optional<ScreenInfo> {
        for (const ScreenInfo& screen : screens) {
            if (screen.notch && !screen.notch->isEmpty())
                return screen;
        }
        return firstScreen();
    };
    const HubPlacement placement = subjects_.app.preferences->hubPlacement();
    const bool notch = isNotch(placement.spot());
    if (placement.display()) {
        if (std::optional<ScreenInfo> screen = screenWithId(*placement.display())) {
            if (!notch || (screen->notch && !screen->notch->isEmpty()))
                return screen;
        }
    }
    return notch ? firstNotched() : firstScreen();
}

void RecordingPanel::selectPreferredScreen()
{
    const std::optional<ScreenInfo> screen = preferredScreen();
    // Only the id is kept, so every use looks the screen up again and sees its present frame.
    selectedScreen_ = screen ? std::optional(screen->id) : std::nullopt;
}

std::optional<ScreenInfo> RecordingPanel::selectedScreen() const
{
    if (selectedScreen_) {
        if (std::optional<ScreenInfo> screen = screenWithId(*selectedScreen_))
            return screen;
    }
    // The selected screen was unplugged: the hub stays reachable on the preferred one.
    return preferredScreen();
}

std::optional<HubGeometry> RecordingPanel::geometryFor(const ScreenInfo& screen) const
{
    return HubGeometry::of(screen, flip(), subjects_.app.preferences->hubPlacement());
}

std::optional<HubGeometry> RecordingPanel::geometry() const
{
    const std::optional<ScreenInfo> screen = selectedScreen();
    if (!screen)
        return std::nullopt;
    return geometryFor(*screen);
}

std::optional<ScreenInfo> RecordingPanel::screenAt(QPointF point) const
{
    const ScreenFlip flip = this->flip();
    for (const ScreenInfo& screen : services_.screens.screens()) {
        if (flip.up(QRectF(screen.geometry)).contains(point))
            return screen;
    }
    // A point outside all screens, as in the gap beside a smaller one, counts as on the selected
    // screen.
    return selectedScreen();
}

NotchWings RecordingPanel::currentWings() const
{
    // At rest the presentation holds the widths. During a reveal they are interpolated by the
    // share of time gone: 0.12 s after the start that is 0.12 / 0.48 = 0.25.
    if (!motion_)
        return {presentation_.leftWidth, presentation_.rightWidth};
    return NotchWings::interpolate(motion_->from, motion_->to, (mediaTime() - motion_->started) / wingSeconds);
}

void RecordingPanel::layout(bool animated)
{
    const std::optional<HubGeometry> found = geometry();
    if (!found)
        return;
    const HubGeometry& g = *found;
    // The hub may now lie under a pointer that does not move.
    pollPointer();
    layoutTab(g);
    fitHousingAndLiquid(g, subjects_.app);
    const NotchWings wings = wingsFor(g.atNotch(), subjects_.app);
    layoutClipboard();
    // An animated layout that asks for the present target only repaints and renews the input
    // region, so a running reveal is not started over. A plain layout goes on to revealWings even
    // then, because after a drop the wings may be the same while the place is new.
    if (wings == targetWings_ && animated) {
        strip_->refresh();
        stripRevealed();
        return;
    }
    revealWings(g, wings, animated);
}

// The strip takes the housing's size; the liquid hub stays with the dragged blob, or else goes to its spot.
void RecordingPanel::fitHousingAndLiquid(const HubGeometry& g, const AppShared& app)
{
    const bool atNotch = g.atNotch();
    presentation_.notchWidth = atNotch ? g.notch()->width : 0;
    presentation_.height = atNotch ? g.notch()->height : 32;
    panel_->draggable = !presentation_.active;
    const std::optional<LiquidAnchor> anchor = dragging_ ? liquid_->anchor() : g.liquidAnchor();
    liquid_->update(anchor, g.screenFrame, atNotch ? LiquidHubState() : liquidState(app), app.sessionTitle());
}

// The wings a session, the opened hub, a notice or the mascot need; at a notch the housing takes a little of them.
NotchWings RecordingPanel::wingsFor(bool atNotch, const AppShared& app) const
{
    const bool active = presentation_.active;
    const bool expanded = presentation_.expanded;
    NotchWings wings;
    // A device action takes precedence over a hands-free recording. Away from a notch a session
    // opens no wings by itself, nor does a notice.
    if (active && atNotch) {
        wings.right = app.sessionState().sessionIsDeviceAction ? 104 : app.sessionState().handsFreeRecording ? 92 : 68;
    } else if (expanded) {
        wings = {84, 48};
    } else if (presentation_.feedback && atNotch) {
        wings.right = NotchWings::noticeWidth(presentation_.feedback);
    }
    if (atNotch) {
        // The session widths 104, 92 and 68 thus come out as 100, 88 and 64.
        if (active)
            wings.right = std::max(0.0, wings.right - 4);
        else if (presentation_.feedback == toneName(app.sessionState().dictationTone.get()) && !expanded)
            wings.right = std::max(0.0, wings.right - 8);
    }
    // Comes last because it replaces whatever left wing was chosen: the opened hub's 84 becomes
    // 34.
    if (presentation_.mascotPeek)
        wings.left = 34;
    return wings;
}

// Moves the strip's wings to `wings`, animated only at a notch; the panel shows while any wing is open.
void RecordingPanel::revealWings(const HubGeometry& g, NotchWings wings, bool animated)
{
    // Read before placePanel overwrites the stored widths and before motion_ changes; otherwise
    // the reveal would start from its own end. Taken in the middle of a motion, it lets the new
    // reveal go on from where the wings are.
    const NotchWings current = currentWings();
    targetWings_ = wings;
    completionTask_.cancel();
    // A new number makes a completion that is still pending from an earlier reveal stop without
    // touching the motion or the panel.
    const int frameGeneration = ++frameGeneration_;
    const bool animate = animated && g.atNotch() && !InterfaceEnvironment::current().reduceMotion();
    placePanel(g, wings);

    const NotchMotion motion{current, wings, mediaTime()};
    motion_ = animate ? std::optional(motion) : std::nullopt;
    strip_->reveal(motion, animate);
    // Closing wings count too: going from 84 and 48 to 0 and 0, the panel must stay up while they
    // shrink, and completeRevealLater takes it down.
    if ((wings.left + wings.right > 0 || current.left + current.right > 0) && !panel_->isVisible())
        panel_->orderFront();

    // Without a motion nothing is left to wait for, so closed wings hide the panel at once.
    if (!animate) {
        if (wings.left == 0 && wings.right == 0)
            panel_->orderOut();
        return;
    }
    completeRevealLater(frameGeneration, wings);
}

// At a notch the panel spans the housing with room for both wings; elsewhere it is the strip's frame, with room
// on the left for the left wing's capacity.
void RecordingPanel::placePanel(const HubGeometry& g, NotchWings wings)
{
    presentation_.leftCapacity = 112;
    HubRect frame;
    if (g.atNotch()) {
        frame = g.lateralFrame(112, 160);
    } else {
        // Closed wings still get a frame 28 wide. With wings of 84 and 48 the strip is 132 wide
        // and the panel starts 112 - 84 = 28 to its left; the left wing ends at 112 inside the
        // panel, so it begins exactly at the strip's left edge.
        const HubRect strip = g.frame(std::max(wings.left + wings.right, 28.0), 32);
        frame = {wings.left + strip.minX() - 112, strip.minY(), 272, 32};
    }
    panel_->setGeometry(flip().down(frame).toRect());
    // These are the final widths, stored even while a reveal runs; currentWings gives the ones in
    // between. They must be set before the strip refreshes.
    presentation_.leftWidth = wings.left;
    presentation_.rightWidth = wings.right;
    strip_->refresh();
}

// Once the reveal has run, unless a later layout took over: the motion ends, and closed wings hide the panel.
void RecordingPanel::completeRevealLater(int frameGeneration, NotchWings wings)
{
    // The values are passed as parameters, not captured: a coroutine keeps its parameters in its
    // frame, while the captures of this temporary lambda would be gone after the first suspension.
    completionTask_ = spawn([](QPointer<RecordingPanel> self, int frameGeneration, NotchWings wings) -> Task<void> {
        co_await sleepFor(Clock::Duration(480));
        if (!self || self->frameGeneration_ != frameGeneration)
            co_return;
        // From here on currentWings returns the stored widths again.
        self->motion_.reset();
        if (wings.left == 0 && wings.right == 0)
            self->panel_->orderOut();
    }(QPointer<RecordingPanel>(this), frameGeneration, wings));
}

// During a session the strip takes clicks only in a hands-free recording, otherwise only while the
// hub is open. In all other cases the input region is empty.
void RecordingPanel::stripRevealed()
{
    // X11 passes no click through transparent pixels: the panel takes clicks only where the strip is revealed.
    const bool ignoresMouse = presentation_.active ? !subjects_.app.sessionState().handsFreeRecording
                                                   : !presentation_.expanded && !presentation_.active;
    const QPainterPath path = strip_->currentPath();
    services_.screens.setInputRegion(
        panel_->windowHandle(), ignoresMouse ? QRegion() : QRegion(path.boundingRect().toAlignedRect()));
    // An empty region is what roundCorners passes to leave a window uncut, so an empty outline is
    // replaced by a single pixel here.
    if (!services_.screens.compositing()) {
        const QRegion shape(path.toFillPolygon().toPolygon());
        services_.screens.setShape(panel_->windowHandle(), shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
    }
}

void RecordingPanel::layoutTab(const HubGeometry& g)
{
    // The pressed button's pointer grab belongs to the window it was pressed on and ends when that
    // window is hidden, so the tab is left alone until the drop lays everything out.
    if (dragging_)
        return;
    // Stays empty for a free spot; a notch counts as the top edge.
    std::optional<HubEdge> edge;
    const HubPlacement::Spot& spot = g.placement.spot();
    if (const auto* onEdge = std::get_if<HubPlacement::Edge>(&spot))
        edge = onEdge->edge;
    else if (isNotch(spot))
        edge = HubEdge::top;
    if (tabView_->edge != edge) {
        tabView_->edge = edge;
        tabView_->update();
    }
    const std::optional<HubRect> hit = g.liquidHitFrame();
    if (!preview_ && !g.atNotch() && hit) {
        tab_->setGeometry(flip().down(*hit).toRect());
        if (!tab_->isVisible()) {
            tab_->orderFront();
            // The tab lies under the blob, which draws it.
            if (liquid_->window().isVisible())
                liquid_->window().raise();
        }
        return;
    }
    tab_->orderOut();
}

void RecordingPanel::layoutClipboard()
{
    const std::optional<HubGeometry> g = geometry();
    const bool files = presentation_.filesExpanded;
    // A popup needs the opened hub as well as its own flag. If both flags are set, the files win.
    const bool open = presentation_.expanded && (presentation_.historyExpanded || files);
    if (!g || !open || (files && !fileDumpSurface_)) {
        clipboardPanel_->orderOut();
        return;
    }
    QWidget* surface = files ? fileDumpSurface_.data() : textClipboardSurface_.data();
    clipboardPanel_->setContent(surface);
    clipboardPanel_->setGeometry(flip().down(g->clipboardFrame(84, files ? 240 : 188)).toRect());
    clipboardView_->refresh();
    clipboardPanel_->orderFront();
    // Comes after orderFront because a window has no native handle to shape before it is first
    // shown, and after setGeometry because the outline follows the window's size.
    roundCorners(*clipboardPanel_);
}

// The popups' backing has rounded corners; without a compositor the pixels outside them would show black, so the
// window itself takes the rounded shape.
void RecordingPanel::roundCorners(HubWindow& window)
{
    if (!window.windowHandle())
        return;
    // Clears a shape that may have been set while no compositor was running.
    if (services_.screens.compositing()) {
        services_.screens.setShape(window.windowHandle(), QRegion());
        return;
    }
    const QPainterPath outline = HubStyle::popupOutline(QRectF(QPointF(), QSizeF(window.size())));
    services_.screens.setShape(window.windowHandle(), QRegion(outline.toFillPolygon().toPolygon()));
}

void RecordingPanel::drag(HubDragPhase phase, QPointF pointer)
{
    const QPointF p = flip().up(pointer);
    if (phase == HubDragPhase::began) {
        dragging_ = true;
        pinned_ = false;
        presentation_.historyExpanded = false;
        presentation_.filesExpanded = false;
        clipboardPanel_->orderOut();
        // Outside a session only the blob shows during the drag; the strip returns after the drop.
        if (!presentation_.active)
            strip_->hide();
        std::optional<LiquidAnchor> source;
        if (const std::optional<HubGeometry> g = geometry()) {
            source = g->liquidAnchor();
            // At a notch without an anchor of its own the blob grows from the middle of the
            // housing's lower edge, pointing down, which is -1 because y goes up.
            if (!source && g->notch())
                source = LiquidAnchor{QPointF(g->notch()->midX(), g->notch()->minY()), QPointF(0, -1), false};
        }
        liquid_->beginDrag(p, source);
    }
    // Both the views and followPointer can end a drag, so a second release finds no drag and does
    // nothing.
    if (!dragging_)
        return;
    if (phase != HubDragPhase::ended) {
        liquid_->moveDrag(p, dropTarget(p));
        return;
    }
    // Must be cleared before drop: while it is set, layout leaves the tab alone and keeps the blob
    // at its dragged anchor.
    dragging_ = false;
    // Outside a session the hub lands closed, so this also has to precede the layout in drop.
    if (!presentation_.active) {
        presentation_.expanded = false;
        presentation_.hoveredControl.reset();
    }
    drop(p);
    strip_->show();
}

// Where the blob would dock if released at this point, worked out without writing the placement.
// Empty for a free spot, which has nothing to snap to.
std::optional<LiquidAnchor> RecordingPanel::dropTarget(QPointF point) const
{
    const std::optional<ScreenInfo> screen = screenAt(point);
    if (!screen)
        return std::nullopt;
    const HubGeometry g = *geometryFor(*screen);
    const HubPlacement::Spot spot = g.snap(point);
    if (std::holds_alternative<HubPlacement::Free>(spot))
        return std::nullopt;
    return g.with(spot).liquidAnchor();
}

void RecordingPanel::drop(QPointF point)
{
    const std::optional<ScreenInfo> screen = screenAt(point);
    if (!screen)
        return;
    const HubGeometry g = *geometryFor(*screen);
    const HubPlacement::Spot spot = g.snap(point);
    // The selected screen and the saved placement are what geometry() reads, so both must be set
    // before the layout below.
    selectedScreen_ = screen->id;
    std::optional<QPointF> arrival;
    // On its way into the housing the blob aims 6 points below the lower edge.
    if (g.notch() && isNotch(spot))
        arrival = QPointF(g.notch()->midX(), g.notch()->minY() - 6);
    liquid_->endDrag(arrival);
    writePlacement(HubPlacement(spot, screen->id));
    layout(false);
}

// A notch placement names no display, which lets preferredScreen look for a notched one; any other
// spot is tied to the screen the hub is on now.
void RecordingPanel::move(const HubPlacement::Spot& spot)
{
    std::optional<quint32> display;
    if (!isNotch(spot)) {
        if (const std::optional<ScreenInfo> screen = selectedScreen())
            display = screen->id;
    }
    writePlacement(HubPlacement(spot, display));
}

void RecordingPanel::writePlacement(const HubPlacement& placement)
{
    subjects_.app.preferences.update([&](Personalization& preferences) { preferences.setHubPlacement(placement); });
}

void RecordingPanel::trackPointer()
{
    const QPointF pointer = services_.screens.pointer();
    // Runs first because it sets the times that awaitsPointerTime reads below.
    followPointer(pointer);
    // A still pointer changes nothing more unless a hover, a leave or a drag waits for time to pass; the next report
    // of a motion starts the poll again.
    const bool still = lastPointer_ == pointer;
    lastPointer_ = pointer;
    if (still && services_.screens.reportsPointerMotion() && !awaitsPointerTime())
        timer_->stop();
}

// Each wait ends with its reaction: a hover counts until the hub is open, a leave until it is
// closed. The times themselves stay set after that, hence the tests of expanded. A pinned hub does
// not wait to close. A drag keeps the poll alive so that a release no window saw is noticed.
bool RecordingPanel::awaitsPointerTime() const
{
    return dragging_ || (hoveredSince_ && !presentation_.expanded) ||
        (leftSince_ && presentation_.expanded && !pinned_) || clipboardLeftSince_;
}

void RecordingPanel::followPointer(QPointF pointer)
{
    const std::optional<HubGeometry> found = geometry();
    if (!found)
        return;
    const HubGeometry& g = *found;
    if (dragging_) {
        // The release happened where no hub window saw it.
        if (!services_.screens.primaryButtonDown())
            drag(HubDragPhase::ended, pointer);
        return;
    }
    const ScreenFlip flip = this->flip();
    const QPointF p = flip.up(pointer);
    const double now = mediaTime();
    updateClipboardPointer(p, now);

    // The housing or the tab with a margin of 3 points, cut to the screen; an empty rectangle if
    // nothing of it lies there.
    const HubRect zone =
        (g.atNotch() ? *g.notch() : g.tabFrame()).grown(3).intersected(g.screenFrame).value_or(HubRect());
    bool over = zone.contains(p);
    if (!over && panel_->isVisible() && (presentation_.expanded || presentation_.active)) {
        // During a reveal the area follows the wings as they are now, not where they will end.
        const NotchWings wings = motion_ ? currentWings() : targetWings_;
        over = g.lateralFrame(wings.left, wings.right).contains(p);
    }
    if (!over && clipboardPanel_->isVisible()) {
        const HubRect popup = rectOf(flip, *clipboardPanel_);
        // Joining the popup with a piece 84 wide at the zone's height covers the gap between them,
        // so the hub stays open while the pointer crosses it.
        over = popup.united(HubRect{popup.minX(), zone.minY(), 84, zone.height}).contains(p);
    }
    if (over) {
        leftSince_.reset();
        // A pin holds only until the pointer arrives; after that, leaving closes the hub as usual.
        pinned_ = false;
        if (!hoveredSince_)
            hoveredSince_ = now;
        // Counted from the first poll over the hub, so a pointer that merely passes across does
        // not open it.
        if (now - *hoveredSince_ > 0.12)
            setExpanded(true);
        return;
    }
    hoveredSince_.reset();
    if (!leftSince_)
        leftSince_ = now;
    // The time away keeps counting while the hub is pinned, but it closes nothing.
    if (pinned_)
        return;
    if (now - *leftSince_ > 0.3)
        setExpanded(false);
}

void RecordingPanel::updateClipboardPointer(QPointF point, double now)
{
    const bool history = presentation_.historyExpanded;
    const bool files = presentation_.filesExpanded;
    if (!history && !files) {
        clipboardLeftSince_.reset();
        return;
    }
    const ScreenFlip flip = this->flip();
    const QWidget* button = files ? static_cast<QWidget*>(strip_->fileDumpButton()) : strip_->clipboardButton();
    HubRect b;
    if (strip_->window() && strip_->window()->isVisible())
        b = flip.up(QRectF(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
    const HubRect popup = rectOf(flip, *clipboardPanel_);
    // With y going up, the gap runs from the lower of the two upper edges to the higher of the two
    // lower ones. For a button at 700 to 728 and a popup at 500 to 690 that is 690 to 700. Where
    // they overlap the height becomes 0.
    const double bottom = std::min(b.maxY(), popup.maxY());
    const double top = std::max(popup.minY(), b.minY());
    const HubRect bridge{b.minX(), bottom, b.width, std::max(0.0, top - bottom)};
    if (b.contains(point) || popup.contains(point) || bridge.contains(point)) {
        clipboardLeftSince_.reset();
        return;
    }
    if (!clipboardLeftSince_)
        clipboardLeftSince_ = now;
    // Only the flags change here; layoutClipboard hides the window when it next runs and finds
    // both off.
    if (now - *clipboardLeftSince_ >= 0.18) {
        presentation_.historyExpanded = false;
        presentation_.filesExpanded = false;
    }
}

} // namespace zindle
