#pragma once
// RecordingPanel: the one controller of the floating hub. It owns the hub's windows (the strip panel, the tab that
// is its drag handle, the popup and the result panel) and the liquid hub, keeps the presentation that the strip
// draws, and follows the controller's phase: it brings the hub out when a session starts, lets the voice glyph in
// a moment later, shows short notices, holds the done state briefly, offers text that could not be inserted, and
// hides the hub again. It also runs the idle hub's small state machine (opening out on hover or click, the two
// popups, pinning), which the 0.06 s pointer poll drives, and places, drags, drops and moves the hub. Where the
// screens report the pointer's motion, the poll runs only from a motion, the pointer's arrival over a hub window or a
// new layout until the pointer is still and no hover, leave or drag waits for time to pass. Every reaction
// to the app runs on a later turn of the loop and checks that what it reacts to is still current, so it sees the
// app as a whole step of the controller left it. Geometry is in the hub's points (y up from the primary screen's
// lower left); only windows, the pointer and painting flip. Main thread.

#include "AppStore/HubLink.h"
#include "Core/SessionPhase.h"
#include "Hub/HubGeometry.h"
#include "Hub/HubPresentation.h"
#include "Hub/HubServices.h"
#include "Hub/LiquidHub.h"
#include "Platform/Screens.h"
#include "Support/Async/Spawn.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class QTimer;

namespace zindle {

class AppShared;
class ClipboardGlassSurface;
class DictationResultView;
class FileDumpPopover;
class HubTabView;
class HubWindow;
class NativeNotchClipboard;
class NativeNotchStrip;

class RecordingPanel final : public QObject, public HubLink
{
    Q_OBJECT
public:
    // `preview` instances (self-tests, the workspace preview) do not poll the pointer and may render themselves.
    RecordingPanel(HubSubjects subjects, HubServices services, bool preview);
    ~RecordingPanel() override;

    // What the controller asks.
    void show() override;
    void hide() override;
    void showTone() override;
    void clearResult() override { dismissResult(); }
    // The strip re-reads the app, after the controller changed the session's route.
    void refreshStrip() override;

    void presentResult(const QString& text);
    void dismissResult();
    void setExpanded(bool expanded);
    void controlHovered(int index, bool inside);
    // Opens the clipboard history and takes the strip away, so that only the history shows (the workspace preview).
    void showClipboardAlone();
    // Takes every window down and stops all timers, tasks and subscriptions.
    void close();

    // Placement and pointer.
    std::optional<ScreenInfo> preferredScreen() const;
    std::optional<HubGeometry> geometry() const;
    void layout(bool animated);
    void layoutClipboard();
    // A drag of the strip or the tab; the pointer in Qt's global coordinates.
    void drag(HubDragPhase phase, QPointF pointer);
    std::optional<LiquidAnchor> dropTarget(QPointF point) const;
    void drop(QPointF point);
    void move(const HubPlacement::Spot& spot);
    void trackPointer();
    void followPointer(QPointF pointer);
    void updateClipboardPointer(QPointF point, double now);
    void pollPointer();
    bool awaitsPointerTime() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // For self-tests: state and geometry, and PNG renderings (only for preview instances).
    QVariantMap verificationSnapshot() const;
    int renderStripForVerification(const QString& path);
    void renderResultForVerification(const QString& path);

    const HubPresentation& presentation() const { return presentation_; }
    bool completing() const { return completing_; }
    bool pinned() const { return pinned_; }
    bool dragging() const { return dragging_; }
    bool preview() const { return preview_; }
    // Whether the hub follows the pointer at all, and whether its poll runs now.
    bool pointerTracking() const { return tracking_; }
    bool pointerPolling() const;
    HubWindow& panel() const { return *panel_; }
    HubWindow& tab() const { return *tab_; }
    HubWindow& clipboardPanel() const { return *clipboardPanel_; }
    HubWindow& resultPanel() const { return *resultPanel_; }
    NativeNotchStrip& strip() const { return *strip_; }
    DictationResultView& resultView() const { return *resultView_; }
    NativeNotchClipboard& clipboardView() const { return *clipboardView_; }
    // Null without a file dump.
    FileDumpPopover* fileDumpView() const { return fileDumpView_; }
    HubTabView& tabView() const { return *tabView_; }
    LiquidHub& liquid() const { return *liquid_; }

private:
    // Joins the views' callbacks to the panel, through a weak pointer, and to the session.
    void joinViews();
    void subscribe();
    // Follows the pointer over the hub's windows, by a poll and the server's pointer events.
    void followPointer();
    void raiseWindows();
    void phaseChanged(SessionPhase phase);
    void placementChanged();
    LiquidHubState liquidState(const AppShared& app) const;
    void startHold();
    void startMascotPeek();
    bool screenHasHousing(const HubGeometry& geometry) const;
    std::optional<ScreenInfo> screenWithId(quint32 id) const;
    std::optional<ScreenInfo> selectedScreen() const;
    void selectPreferredScreen();
    std::optional<ScreenInfo> screenAt(QPointF point) const;
    std::optional<HubGeometry> geometryFor(const ScreenInfo& screen) const;
    ScreenFlip flip() const;
    void layoutTab(const HubGeometry& geometry);
    void fitHousingAndLiquid(const HubGeometry& geometry, const AppShared& app);
    NotchWings wingsFor(bool atNotch, const AppShared& app) const;
    void revealWings(const HubGeometry& geometry, NotchWings wings, bool animated);
    void placePanel(const HubGeometry& geometry, NotchWings wings);
    void completeRevealLater(int frameGeneration, NotchWings wings);
    void roundCorners(HubWindow& window);
    NotchWings currentWings() const;
    void stripRevealed();
    void writePlacement(const HubPlacement& placement);

    HubSubjects subjects_;
    HubServices services_;
    const bool preview_;
    HubPresentation presentation_;
    // Owns the subscriptions to the app: deleting it ends them.
    std::unique_ptr<QObject> subscriptions_;
    HubWindow* panel_;
    HubWindow* clipboardPanel_;
    HubWindow* resultPanel_;
    HubWindow* tab_;
    HubTabView* tabView_;
    DictationResultView* resultView_;
    NativeNotchStrip* strip_;
    std::unique_ptr<LiquidHub> liquid_;
    NativeNotchClipboard* clipboardView_;
    // The popup shows one of the two surfaces; the other has no parent meanwhile.
    QPointer<ClipboardGlassSurface> textClipboardSurface_;
    QPointer<ClipboardGlassSurface> fileDumpSurface_;
    FileDumpPopover* fileDumpView_ = nullptr;
    QTimer* timer_ = nullptr;
    bool tracking_ = false;
    std::optional<QPointF> lastPointer_; // where the last poll found it
    std::optional<NotchMotion> motion_;
    Spawned<void> completionTask_;
    Spawned<void> mascotTask_;
    Spawned<void> holdTask_;
    Spawned<void> waveformTask_;
    NotchWings targetWings_;
    std::optional<double> hoveredSince_;
    std::optional<double> leftSince_;
    std::optional<double> clipboardLeftSince_;
    int generation_ = 0;
    int frameGeneration_ = 0;
    std::optional<quint32> selectedScreen_;
    bool dragging_ = false;
    bool pinned_ = false;
    bool completing_ = false;
};

} // namespace zindle
