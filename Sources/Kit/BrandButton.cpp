/*
 * Paints a capsule push button by itself, from a Look worked out afresh out of style, size, tint,
 * hover and enabled state. sizeHint() and paintEvent() both call look(), so the space asked for
 * rests on the same font and padding that are drawn. Qt's events and signals change the state and
 * ask for a repaint, and a press also animates a scale that paintEvent() applies to the whole
 * button.
 */
#include "Kit/BrandButton.h"

#include "Kit/BrandTheme.h"
#include "Kit/BrandTypography.h"
#include "Kit/Glow.h"
#include "Kit/InterfaceEnvironment.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace zindle {

BrandButton::BrandButton(const QString& title, Style style, QWidget* parent)
    : QPushButton(title, parent),
      style_(style),
      hoverAnimation_(new QVariantAnimation(this)),
      pressAnimation_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    hoverAnimation_->setDuration(160);
    hoverAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverProgress_ = value.toDouble();
        update();
    });
    pressAnimation_->setDuration(120);
    pressAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(pressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pressScale_ = value.toDouble();
        update();
    });
    connect(this, &QPushButton::pressed, this, [this] { animatePress(true); });
    connect(this, &QPushButton::released, this, [this] { animatePress(false); });
    // Colours are looked up at paint time, so a repaint is enough to follow a new appearance.
    // qOverload picks the update() without arguments.
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
}

void BrandButton::setControlSize(ControlSize size)
{
    size_ = size;
    // The size changes font and padding and with them sizeHint(), so the layout has to ask again.
    // A tint changes only colour and needs just the repaint.
    updateGeometry();
    update();
}

void BrandButton::setTint(std::optional<QColor> tint)
{
    tint_ = tint;
    update();
}

BrandButton::Look BrandButton::look() const
{
    const bool prominent = style_ == Style::primary;
    const bool active = hovered_ && isEnabled();
    Look look;
    const double fontSize = size_ == ControlSize::mini ? 11 : 13;
    look.font = BrandTypography::font(fontSize, prominent ? QFont::DemiBold : QFont::Medium);
    // The tint reaches only the secondary label; a primary button ignores it.
    look.text = prominent ? BrandTheme::onGraphite.current() : tint_.value_or(BrandTheme::ink.current());
    look.fill =
        prominent ? BrandTheme::graphite.current(active ? 0.86 : 1) : BrandTheme::surface.current(active ? 1 : 0.85);
    look.border = prominent ? QColor(Qt::transparent)
                            : (active ? BrandTheme::borderStrong.current() : BrandTheme::hairline.current());
    look.shadowOpacity = active ? 0.08 : 0.04;
    look.shadowRadius = hovered_ ? 6 : 2;
    look.opacity = isEnabled() ? 1 : 0.42;
    look.horizontalPadding = prominent ? 18 : 12;
    // Small and regular share the 7.
    look.verticalPadding = size_ == ControlSize::large ? 11 : size_ == ControlSize::mini ? 4 : 7;
    return look;
}

QSize BrandButton::sizeHint() const
{
    const Look current = look();
    const QFontMetrics metrics(current.font);
    // A title's "&&" is one ampersand on screen, and no single "&" is drawn (it marks a mnemonic).
    int width = metrics.size(Qt::TextHideMnemonic, text()).width() + 2 * current.horizontalPadding;
    // The gap of 6 has to match the one in paintEvent(), or icon and title no longer fit the width
    // asked for.
    if (!icon().isNull())
        width += iconSize().width() + 6;
    // The 2 added to the width is what paintEvent() takes off at the sides. A regular secondary
    // title 60 wide gives 60 + 24 + 2 = 86, and with an icon 16 wide 108.
    return {width + 2, metrics.height() + 2 * current.verticalPadding + 2};
}

void BrandButton::paintEvent(QPaintEvent*)
{
    const Look current = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(current.opacity);
    // The inset leaves room around the capsule, with one pixel more below, where the shadow is
    // shifted. A widget of 86 by 32 gets a capsule of 84 by 29 with radius 14.5.
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -2);
    // Moving to the centre, scaling and moving back shrinks the button evenly towards its middle;
    // scaling alone would pull it to the top left corner.
    painter.translate(bounds.center());
    painter.scale(pressScale_, pressScale_);
    painter.translate(-bounds.center());
    const double radius = bounds.height() / 2;

    QColor shadow(0, 0, 0);
    shadow.setAlphaF(float(current.shadowOpacity));
    // Painted before the fill, so the capsule lies over it. Both ends are drawn in by the radius
    // to stay clear of the round caps.
    Glow::softRect(painter, bounds.translated(0, 1).adjusted(radius, 0, -radius, 0), current.shadowRadius, shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(current.fill);
    painter.drawRoundedRect(bounds, radius, radius);
    if (current.border.alpha() > 0) {
        painter.setPen(QPen(current.border, 1));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half a pixel inwards keeps the 1 pixel line inside the
        // fill. The radius shrinks by the same half to stay parallel to the edge.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    if (hasFocus()) {
        painter.setPen(QPen(BrandTheme::accent.current(0.8), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
    painter.setFont(current.font);
    painter.setPen(current.text);
    QRectF label = bounds;
    if (!icon().isNull()) {
        const QSize iconArea = iconSize();
        const double textWidth = QFontMetricsF(current.font).size(Qt::TextHideMnemonic, text()).width();
        // Icon, gap and title are centred as one group. In the button 108 wide the centre is 54
        // and the total 16 + 6 + 60 = 82, so the icon starts at 13 and the title at 35.
        const double total = iconArea.width() + 6 + textWidth;
        const QPointF at(bounds.center().x() - total / 2, bounds.center().y() - iconArea.height() / 2.0);
        icon().paint(&painter, QRect(at.toPoint(), iconArea));
        label.setLeft(at.x() + iconArea.width() + 6);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, text());
        return;
    }
    painter.drawText(label, Qt::AlignCenter | Qt::TextHideMnemonic, text());
}

void BrandButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QPushButton::enterEvent(event);
}

void BrandButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QPushButton::leaveEvent(event);
}

bool BrandButton::event(QEvent* event)
{
    // These events change what is drawn, the faded look or the focus ring, without passing through
    // setHovered() or a press.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QPushButton::event(event);
}

void BrandButton::setHovered(bool hovered)
{
    if (hovered == hovered_)
        return;
    // Set before either way out, because look() reads this flag at the next paint.
    hovered_ = hovered;
    const double target = hovered ? 1 : 0;
    if (InterfaceEnvironment::current().reduceMotion()) {
        hoverProgress_ = target;
        update();
        return;
    }
    hoverAnimation_->stop();
    hoverAnimation_->setStartValue(hoverProgress_);
    hoverAnimation_->setEndValue(target);
    hoverAnimation_->start();
}

void BrandButton::animatePress(bool down)
{
    const double target = down ? 0.98 : 1;
    // Stopped before the branch: an animation still running would overwrite the scale set below.
    pressAnimation_->stop();
    if (InterfaceEnvironment::current().reduceMotion()) {
        // With reduced motion the button stays at full size, pressed or not.
        pressScale_ = 1;
        update();
        return;
    }
    // Starts from the scale on screen, so a release at 0.99 grows from there to 1 without first
    // jumping to 0.98.
    pressAnimation_->setStartValue(pressScale_);
    pressAnimation_->setEndValue(target);
    pressAnimation_->start();
}

} // namespace zindle
