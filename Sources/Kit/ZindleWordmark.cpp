#include "Kit/ZindleWordmark.h"

#include "Kit/BrandTheme.h"
#include "Kit/BrandTypography.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/SparkleShape.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zindle {
namespace {

const QString lettering = QStringLiteral("Zindle");

} // namespace

ZindleWordmark::ZindleWordmark(double size, QWidget* parent) : QWidget(parent), size_(size)
{
    AccessibleDetails::install();
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(lettering);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
}

QFont ZindleWordmark::letteringFont() const
{
    QFont font = BrandTypography::font(size_, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.04 * size_);
    return font;
}

double ZindleWordmark::letteringWidth() const
{
    return QFontMetricsF(letteringFont()).horizontalAdvance(lettering);
}

// The sparkle sits 0.06 × size above the row's top; the view reserves that much room above the lettering so that
// nothing of it is cut off.
QRectF ZindleWordmark::sparkleRect() const
{
    const double side = 0.36 * size_;
    return {letteringWidth() + 0.06 * size_, 0, side, side};
}

QSize ZindleWordmark::sizeHint() const
{
    const QRectF sparkle = sparkleRect();
    const double height = 0.06 * size_ + QFontMetricsF(letteringFont()).height();
    return {int(std::ceil(sparkle.right())), int(std::ceil(std::max(height, sparkle.bottom())))};
}

void ZindleWordmark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = letteringFont();
    painter.setFont(font);
    painter.setPen(BrandTheme::ink.current());
    const double top = 0.06 * size_;
    painter.drawText(QPointF(0, top + QFontMetricsF(font).ascent()), lettering);
    painter.fillPath(SparkleShape::path(sparkleRect()), BrandTheme::accent.current());
}

} // namespace zindle
