/*
 * Paints the translucent panels, the page heading and the window backdrop in colours fetched from
 * BrandTheme while painting, so the change signal of InterfaceEnvironment needs no more than a
 * repaint. GlassSurface fills its shape, strokes the border and then hands the same painter to
 * paintOverlay, where BrandCard adds its own line. FeatureHeader is the exception: its labels keep
 * a palette, so restyle has to write the colour into it again on each change.
 */
#include "Kit/Surfaces.h"

#include "Kit/BrandTheme.h"
#include "Kit/BrandTypography.h"
#include "Kit/InterfaceEnvironment.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zindle {

GlassSurface::GlassSurface(double radius, QWidget* content, int padding, QWidget* parent)
    : QWidget(parent), radius_(radius), content_(content)
{
    // The corners outside the rounded shape stay unpainted, so whatever lies behind has to show
    // through there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    // A null content leaves an empty surface. A real one becomes a child of the surface through
    // the layout and is deleted with it.
    if (content)
        layout->addWidget(content);
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
}

void GlassSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool solid = InterfaceEnvironment::current().reduceTransparency();
    const double border = solid ? 1 : 0.6;
    // A pen straddles its path, so the path moves in by half the border and the stroke stays
    // inside the widget. With a border of 0.6 and a radius of 15 it runs 0.3 in with corners of
    // 14.7, and its outer edge meets the fill's.
    const QRectF area = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BrandTheme::surface.current(solid ? 1 : 0.55));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    painter.setPen(QPen(BrandTheme::hairline.current(), border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area, radius_ - border / 2, radius_ - border / 2);
    paintOverlay(painter);
}

BrandCard::BrandCard(QWidget* content, QWidget* parent) : GlassSurface(15, content, 22, parent)
{}

void BrandCard::paintOverlay(QPainter& painter)
{
    painter.setPen(QPen(BrandTheme::hairline.current(0.8), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14.5, 14.5);
}

FeatureCard::FeatureCard(QWidget* content, QWidget* parent) : GlassSurface(18, content, 22, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The cast holds because the base constructor has already installed a QVBoxLayout. The
    // alignment keeps the content from being stretched over the whole card.
    if (content)
        static_cast<QVBoxLayout*>(layout())->setAlignment(content, Qt::AlignLeft | Qt::AlignTop);
}

FeatureHeader::FeatureHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title)), subtitle_(new QLabel(subtitle))
{
    // Markup in a title or subtitle is shown as typed instead of being interpreted.
    for (QLabel* label : {title_, subtitle_})
        label->setTextFormat(Qt::PlainText);
    QFont titleFont = BrandTypography::font(31, QFont::DemiBold, BrandTypography::Design::rounded);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
    title_->setFont(titleFont);
    subtitle_->setFont(BrandTypography::font(14));
    subtitle_->setWordWrap(true);
    // A narrow window, or a large text scale, breaks the title over lines rather than widening the page.
    title_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
    restyle();
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, &FeatureHeader::restyle);
}

void FeatureHeader::restyle()
{
    // Starting from the label's own palette leaves its other colour roles as they are.
    QPalette palette = subtitle_->palette();
    palette.setColor(QPalette::WindowText, BrandTheme::muted.current());
    subtitle_->setPalette(palette);
}

VimboBackground::VimboBackground(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
}

const QImage& VimboBackground::grain()
{
    static const QImage image = [] {
        QImage pixels(128, 128, QImage::Format_RGBA8888);
        quint32 state = 9127;
        for (int y = 0; y < 128; ++y) {
            uchar* row = pixels.scanLine(y);
            for (int x = 0; x < 128; ++x) {
                // Unsigned 32-bit arithmetic wraps, which the generator relies on. The top byte is
                // taken because the low bits of such a generator repeat after short periods; the
                // first pixel comes out as grey 197.
                state = state * 1664525u + 1013904223u;
                const auto v = uchar(state >> 24);
                row[4 * x] = v;
                row[4 * x + 1] = v;
                row[4 * x + 2] = v;
                row[4 * x + 3] = 255;
            }
        }
        return pixels;
    }();
    return image;
}

void VimboBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), BrandTheme::background.current());
    QLinearGradient tint(0, 0, 0, height() / 2.0);
    tint.setColorAt(0, BrandTheme::surface.current(0.9));
    // Ending at zero opacity avoids a visible edge at half height, where the tint's rectangle
    // stops.
    tint.setColorAt(1, BrandTheme::background.current(0));
    painter.fillRect(QRectF(0, 0, width(), height() / 2.0), tint);
    // Opacity and composition mode stay set on the painter, so the grain has to come last.
    painter.setOpacity(0.018);
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.drawTiledPixmap(rect(), QPixmap::fromImage(grain()));
}

} // namespace zindle
