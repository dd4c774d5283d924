#pragma once
// A burst of sparkles and streaks that fly out from the view's centre and fade, fired by raising `trigger` to a new
// value of 1 or more. It draws only while a burst runs (at most 60 frames a second, from the media clock), takes no
// clicks and is hidden from assistive technology. A burst runs again when the view comes back on screen with a
// trigger of 1 or more; with less motion it never runs. Onboarding's cards and the keycap hero use it. Main thread.

#include "Kit/AccessibleDetails.h"
#include "Kit/BrandTheme.h"
#include "Support/Async/Spawn.h"

#include <QWidget>

#include <optional>
#include <vector>

class QTimer;

namespace zindle {

class SparkleBurst final : public QWidget, public AccessibleDetails
{
    Q_OBJECT
public:
    struct Tint
    {
        BrandColor colour;
        double opacity = 1;
    };
    struct Options
    {
        double radius = 170; // how far the particles travel
        int count = 8;
        std::vector<Tint> colours = brandTints(); // at least one
        double duration = 0.9; // seconds
    };
    // Accent, accent at 0.55 and faint: the colours of every burst of the app.
    static std::vector<Tint> brandTints();

    explicit SparkleBurst(Options options, QWidget* parent = nullptr);
    ~SparkleBurst() override;

    int trigger() const { return trigger_; }
    // A new value of 1 or more (re)starts the burst from its beginning.
    void setTrigger(int trigger);
    const Options& options() const { return options_; }
    // When the running burst began, in media time.
    std::optional<double> start() const { return start_; }
    bool animating() const;

    // One particle at progress p (0 ≤ p < 1), relative to the centre, y down.
    struct Particle
    {
        QPointF offset;
        double size;
        double rotation; // radians
        bool streak;
        int colour; // index into the colours
    };
    static Particle particle(int index, int count, double radius, double p);
    static double travel(double p);
    static double alpha(double p);
    // Draws the burst at progress p into a canvas of `size`; nothing unless 0 ≤ p < 1.
    static void drawFrame(QPainter& painter, QSizeF size, const Options& options, double p, bool dark);

    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    bool accessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void fire();
    void frame();

    Options options_;
    int trigger_ = 0;
    std::optional<double> start_;
    QTimer* timeline_;
    Spawned<void> run_;
};

} // namespace zindle
