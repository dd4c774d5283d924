#pragma once
// The wordmark: "Zindle" in the bold brand face with the accent sparkle at its upper right. Every measure follows
// the lettering's size. It never moves, and assistive technology reads it as one element, "Zindle". The window's
// sidebar and onboarding show it. Main thread.

#include "Kit/AccessibleDetails.h"

#include <QWidget>

namespace zindle {

class ZindleWordmark final : public QWidget, public AccessibleDetails
{
    Q_OBJECT
public:
    explicit ZindleWordmark(double size, QWidget* parent = nullptr);

    double size() const { return size_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The sparkle's square in the view's coordinates.
    QRectF sparkleRect() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont letteringFont() const;
    double letteringWidth() const;

    double size_;
};

} // namespace zindle
