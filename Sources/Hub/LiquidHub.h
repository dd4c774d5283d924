#pragma once
// The hub away from a notch: a black liquid blob that grows out of its screen edge (or sits at a free spot) like a
// drop, carries the pixel glyph of the session's phase, stretches sideways for a short text, a stop control or a
// command symbol, follows the pointer while the hub is dragged and flows into its new place when dropped. Each frame
// advances a few damped springs, builds a LiquidField from them, renders it into an alpha bitmap at the screen's
// scale and places the window around it. While the blob rests in its edge no frame timer runs; a 12 Hz refresh keeps
// the resting dots twinkling, and nothing runs at all while it is hidden. Points are the hub's (y up). Main thread.

#include "Hub/HubGeometry.h"
#include "Hub/LiquidField.h"
#include "Kit/AccessibleDetails.h"
#include "Kit/PixelGlyph.h"

#include <QImage>
#include <QRegion>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QTimer;

namespace zindle {

class HubWindow;
class Screens;
class WaveformSignal;

struct LiquidSpring
{
    double value = 0;
    double velocity = 0;

    // Four semi-implicit sub-steps: velocity first, then the value with the new velocity.
    void step(double dt, double target, double stiffness, double damping);
    void snap(double target)
    {
        value = target;
        velocity = 0;
    }
};

struct LiquidSpring2
{
    LiquidSpring x;
    LiquidSpring y;
    QPointF target;

    QPointF value() const { return {x.value, y.value}; }
    // Stiffness 520, damping 30; `still` (less motion) jumps to the target.
    void step(double dt, bool still);
};

struct LiquidHubState
{
    struct Extra
    {
        enum class Kind { text, stop, command };
        Kind kind = Kind::stop;
        QString text;
        bool operator==(const Extra&) const = default;
    };
    static Extra text(QString text) { return {Extra::Kind::text, std::move(text)}; }
    static Extra stop() { return {Extra::Kind::stop, {}}; }
    static Extra command() { return {Extra::Kind::command, {}}; }

    PixelGlyph::Mode mode = PixelGlyph::Mode::resting;
    std::optional<Extra> extra;
    bool operator==(const LiquidHubState&) const = default;
};

// What one frame shows over the blob.
struct LiquidContent
{
    struct Rest
    {
        QPointF center;
        QPointF step;
        double alpha = 0;
    };
    LiquidBox clip; // the body: glyph and extra are clipped to it
    QPointF glyph;
    double glyphAlpha = 1;
    PixelGlyph::Mode mode = PixelGlyph::Mode::resting;
    std::optional<LiquidHubState::Extra> extra;
    QPointF extraCenter;
    double extraAlpha = 0;
    std::optional<Rest> rest;
};

// The inputs of one frame's shape for a blob at its anchor.
struct LiquidHubLayout
{
    LiquidAnchor anchor;
    double out = 0;
    double stretch = 0;
    double extraLength = 0;
    HubRect screen;

    QPointF center() const; // the blob's centre at `out`
    QPointF direction() const; // where the blob stretches to
    LiquidBox capsule() const;
    QPointF extraCenter() const;
    std::optional<LiquidBox> bump() const;
    std::optional<LiquidCapsule> neck() const;
    LiquidField field() const;
    double glyphAlpha() const;
};

// The inputs of one frame's shape while the hub is dragged.
struct LiquidDragLayout
{
    QPointF position;
    QPointF velocity;
    std::optional<LiquidAnchor> source;
    double amount = 0;
    std::optional<LiquidAnchor> target;

    LiquidBox capsule() const;
    LiquidField field() const;
};

class LiquidHubView : public QWidget, public AccessibleDetails
{
    Q_OBJECT
public:
    LiquidHubView();

    // An image to assistive technology, which can press it while it shows the stop control.
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    bool accessiblePressable() const override { return showsStop(); }
    bool accessiblePress() override { return pressStop(); }
    bool showsStop() const;

    std::function<void()> stop;
    QImage image; // the rendered field, at the backing scale
    std::optional<LiquidField> cachedField;
    QSizeF cachedSize;
    QPointF cachedOrigin;
    std::optional<LiquidContent> content;
    HubRect frame; // the window's frame in hub points, to turn hub points into view points
    double time = 0;
    double elapsed = 0;
    std::vector<double> heights;
    bool reduceMotion = false;

    // A hub point in this view's coordinates (y down).
    QPointF toView(QPointF point) const { return {point.x() - frame.x, frame.maxY() - point.y()}; }
    // Runs the stop control when the extra is one; answers whether it did.
    bool pressStop();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void drawRestingDots(QPainter& painter, double scale) const;
    void drawExtra(QPainter& painter, double scale) const;
};

class LiquidHub : public QObject
{
    Q_OBJECT
public:
    LiquidHub(const WaveformSignal& signal, Screens& screens);
    ~LiquidHub() override;

    std::function<void()> onStop;
    // Told the drawn part of the window, in its own pixels, after every new bitmap; without a compositor the hub
    // shapes its windows by it.
    std::function<void(const QRegion&)> drawn;

    void update(
        std::optional<LiquidAnchor> anchor, HubRect screen, LiquidHubState state, const QString& accessibilityLabel);
    void beginDrag(QPointF at, std::optional<LiquidAnchor> from);
    void moveDrag(QPointF to, std::optional<LiquidAnchor> target);
    void endDrag(std::optional<QPointF> intoNotch);
    void close();

    // One frame; the frame timer calls it.
    void tick();

    QVariantMap verificationSnapshot() const;
    // The room an extra needs along the blob.
    static double length(const std::optional<LiquidHubState::Extra>& extra);

    std::optional<LiquidAnchor> anchor() const { return anchor_; }
    const LiquidHubState& state() const { return state_; }
    const LiquidSpring& out() const { return out_; }
    const LiquidSpring& stretch() const { return stretch_; }
    double extraLength() const { return extraLength_; }
    bool dragging() const { return drag_.has_value(); }
    bool arriving() const { return arrival_.has_value(); }
    bool frameTimerRunning() const;
    bool restTimerRunning() const;
    HubWindow& window() const { return *window_; }
    LiquidHubView& view() const { return *view_; }

private:
    struct Drag
    {
        LiquidSpring2 position;
        std::optional<LiquidAnchor> source;
        LiquidSpring amount;
        std::optional<LiquidAnchor> target;
    };
    struct Arrival
    {
        QPointF from;
        LiquidSpring progress;
        std::optional<QPointF> intoNotch;
    };
    struct Frame
    {
        LiquidField field;
        std::optional<LiquidContent> content;
    };

    void startFrameTimer();
    void stopFrameTimer();
    void startRestTimer();
    void restRefresh();
    void advanceSprings(double dt, bool reduceMotion);
    LiquidHubLayout hubLayout() const;
    Frame dragFrame() const;
    Frame arrivalFrame(bool reduceMotion) const;
    Frame anchoredFrame() const;
    // Places the window around the frame and draws it; false when nothing can be shown.
    void show(const Frame& frame, bool reduceMotion, double now);
    void updateInput();
    // Hands the window's input region to the desktop when it differs from the one the window has: each hand-over
    // waits for the display server, which shares the cores with the speech engine while the hub animates.
    void setInputRegion(const QRegion& region);

    HubWindow* window_;
    LiquidHubView* view_;
    const WaveformSignal& signal_;
    Screens& screens_;
    std::optional<LiquidAnchor> anchor_;
    HubRect screen_;
    LiquidHubState state_;
    double modeStarted_;
    LiquidSpring out_;
    LiquidSpring stretch_;
    double extraLength_ = 0;
    std::optional<Drag> drag_;
    std::optional<Arrival> arrival_;
    PixelVoice voice_;
    QTimer* timer_;
    double lastTick_;
    double started_;
    QTimer* restTimer_;
    // The input region last handed over, and the native window it was given to.
    std::optional<std::pair<WId, QRegion>> inputRegion_;
};

} // namespace zindle
