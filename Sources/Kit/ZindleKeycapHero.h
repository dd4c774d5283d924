#pragma once
// The keycap hero: the brand emblem as a key that lands on a soft contact shadow, is pressed once (or, with `loops`,
// every few seconds) and throws sparkles from its upper right as it springs back. The motion runs while the view is
// on screen and stops when it leaves; a round under way when it leaves is finished without waiting. With less
// motion the key is simply there, never pressed, and no sparkles fly. Onboarding's welcome and ready pages show it.
// Main thread.

#include "Kit/MotionCurve.h"
#include "Support/Async/Spawn.h"

#include <QWidget>

namespace zindle {

class SparkleBurst;

class ZindleKeycapHero final : public QWidget
{
    Q_OBJECT
public:
    ZindleKeycapHero(double size, bool loops, QWidget* parent = nullptr);
    ~ZindleKeycapHero() override;

    bool pressed() const { return pressed_; }
    bool landed() const { return landed_; }
    int burst() const { return burst_; }
    SparkleBurst& sparkles() const { return *sparkles_; }
    // 0 up to 1 pressed, and 0 to 1 landed, as drawn now.
    double pressAmount() const;
    double landAmount() const;
    bool moving() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    static Task<void> play(QPointer<ZindleKeycapHero> self);
    void land();
    void press();
    void release();
    void drawShadow(QPainter& painter, QPointF centre) const;
    void drawKey(QPainter& painter, QPointF centre) const;

    double size_;
    bool loops_;
    bool pressed_ = false;
    int burst_ = 0;
    bool landed_ = false;
    Transition press_ = Transition::still(0);
    Transition land_ = Transition::still(0);
    SparkleBurst* sparkles_;
    QWidget* key_;
    QTimer* clock_;
    Spawned<void> motion_;
};

} // namespace zindle
