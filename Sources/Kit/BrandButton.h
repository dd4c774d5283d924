#pragma once
// The two button looks of the brand: primary (a graphite capsule with a light label) and secondary (a surface
// capsule with a hairline border and an ink label, which a tint may colour). Both react to hover and press, fade
// when disabled, and take the keyboard focus like any push button. Main thread.

#include <QPushButton>

#include <optional>

class QVariantAnimation;

namespace zindle {

enum class ControlSize { mini, small, regular, large };

class BrandButton : public QPushButton
{
    Q_OBJECT
public:
    enum class Style { primary, secondary };

    BrandButton(const QString& title, Style style, QWidget* parent = nullptr);

    Style style() const { return style_; }
    void setControlSize(ControlSize size);
    ControlSize controlSize() const { return size_; }
    // A colour for the secondary label in place of ink; none restores ink.
    void setTint(std::optional<QColor> tint);

    bool hovered() const { return hovered_; }

    // What the look is made of in the current state; the painting and the tests read it.
    struct Look
    {
        QFont font;
        QColor text;
        QColor fill;
        QColor border; // transparent for none
        double shadowOpacity;
        double shadowRadius;
        double opacity;
        int horizontalPadding;
        int verticalPadding;
    };
    Look look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void animatePress(bool down);

    Style style_;
    ControlSize size_ = ControlSize::regular;
    std::optional<QColor> tint_;
    bool hovered_ = false;
    double hoverProgress_ = 0;
    double pressScale_ = 1;
    QVariantAnimation* hoverAnimation_;
    QVariantAnimation* pressAnimation_;
};

} // namespace zindle
