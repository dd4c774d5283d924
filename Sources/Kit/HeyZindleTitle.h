#pragma once
// The greeting "Hey Zindle." whose letters rise into place one after another, 30 ms apart, the first `delay`
// seconds after the view first comes on screen: each fades in, climbs 0.18 × size and sharpens on a spring. With
// less motion all letters are there at once. Once shown, nothing hides them again. Assistive technology reads one
// header, "Hey Zindle.". Onboarding's welcome and ready pages show it. Main thread.

#include "Kit/AccessibleDetails.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

class QTimer;

namespace zindle {

class HeyZindleTitle final : public QWidget, public AccessibleDetails
{
    Q_OBJECT
public:
    HeyZindleTitle(double size, double delay, QWidget* parent = nullptr);

    static const QString& letters();
    bool shown() const { return shownAt_.has_value(); }
    bool animating() const;
    // How far letter `index` has risen, 0 (hidden, low, blurred) to 1 (in place; a spring may overshoot a little).
    double letterProgress(int index) const;
    // The letter's colour: the accent for the full stop, ink for the others.
    QColor letterColour(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    struct Letter
    {
        QString text;
        double x;
        double width;
    };
    void measure();
    void frame();
    const QImage& blurredLetter(int index, double scale);

    double size_;
    double delay_;
    QFont font_;
    std::vector<Letter> layout_;
    std::optional<double> shownAt_;
    bool still_ = false;
    QTimer* clock_;
    // The letters blurred by 6, made once for the scale they are drawn at; the sharp letters are drawn as text.
    std::vector<QImage> blurred_;
    double blurredScale_ = 0;
};

} // namespace zindle
