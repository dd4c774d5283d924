#pragma once
// The kit's surfaces. GlassSurface backs its content with the translucent surface colour and a hairline border, or
// with the solid surface and a 1-pixel border under less transparency (there is no portable blur on this desktop).
// BrandCard is the brand card around a section of a page; FeatureCard the glass card of the feature pages;
// FeatureHeader a page's title with its one-line explanation; VimboBackground the window background. Main thread.

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zindle {

class GlassSurface : public QWidget
{
    Q_OBJECT
public:
    // The content is laid out inside the surface with `padding` on every side; the surface adds no padding itself
    // when it is 0.
    GlassSurface(double radius, QWidget* content, int padding = 0, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    double radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override;
    // The extra border a subclass draws over the glass (the card's).
    virtual void paintOverlay(QPainter&) {}

private:
    double radius_;
    QWidget* content_;
};

// The brand card: 22 of padding, glass of radius 15, and a hairline at 80 % over it; its width is the page's.
class BrandCard final : public GlassSurface
{
    Q_OBJECT
public:
    explicit BrandCard(QWidget* content, QWidget* parent = nullptr);

protected:
    void paintOverlay(QPainter& painter) override;
};

inline BrandCard* card(QWidget* content)
{
    return new BrandCard(content);
}

// A glass card of radius 18 with 22 of padding that fills the width it is offered, its content at the leading edge.
class FeatureCard final : public GlassSurface
{
    Q_OBJECT
public:
    explicit FeatureCard(QWidget* content, QWidget* parent = nullptr);
};

class FeatureHeader final : public QWidget
{
    Q_OBJECT
public:
    FeatureHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }

private:
    void restyle();

    QLabel* title_;
    QLabel* subtitle_;
};

// The rearmost layer of a window: the background colour, the surface tint over its top half, and a faint grain.
// It takes no clicks and is hidden from assistive technology.
class VimboBackground final : public QWidget
{
    Q_OBJECT
public:
    explicit VimboBackground(QWidget* parent = nullptr);

    // The 128 × 128 grain, made once: grey pixels from a linear congruential generator seeded with 9127.
    static const QImage& grain();

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace zindle
