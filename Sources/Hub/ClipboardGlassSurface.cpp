#include "Hub/ClipboardGlassSurface.h"

#include "Hub/HubStyle.h"
#include "Kit/InterfaceEnvironment.h"

#include <QPainter>
#include <QPainterPath>

namespace zindle {

ClipboardGlassSurface::ClipboardGlassSurface(QWidget* content, QWidget* parent) : QWidget(parent), content_(content)
{
    resize(248, 188);
    setAttribute(Qt::WA_TranslucentBackground);
    content_->setParent(this);
    connect(
        &InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, &ClipboardGlassSurface::rebuildSurface);
    rebuildSurface();
}

void ClipboardGlassSurface::rebuildSurface()
{
    solid_ = InterfaceEnvironment::current().reduceTransparency();
    content_->setGeometry(rect());
    update();
}

void ClipboardGlassSurface::resizeEvent(QResizeEvent*)
{
    content_->setGeometry(rect());
}

void ClipboardGlassSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = HubStyle::popupOutline(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
    // Without a blur to soften it, more than a trace of what lies below would read as words among the panel's own:
    // the glass lets only a tint of the page through.
    QColor fill = HubStyle::solidSurface();
    if (!solid_)
        fill.setAlphaF(0.94f);
    painter.fillPath(shape, fill);
    QColor border = HubStyle::accent();
    border.setAlphaF(0.3f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(shape);
}

} // namespace zindle
