/*
 * Reduces a requested weight to one of four Geist faces and builds pixel-sized fonts from it.
 * font() and faceName() share faceWeight(), so the weight set on a font and the face named for it
 * agree. The named styles are built on first call and then handed out by reference.
 * registerFaces() needs a running QGuiApplication and belongs before the first text is laid out.
 */
#include "Kit/BrandTypography.h"

#include <QFontDatabase>

namespace zindle::BrandTypography {
namespace {

// Only the top step is a range: ExtraBold (800) becomes Bold, while Light (300) matches none of
// the tests and falls through to Normal.
QFont::Weight faceWeight(QFont::Weight weight)
{
    if (weight >= QFont::Bold)
        return QFont::Bold;
    if (weight == QFont::DemiBold)
        return QFont::DemiBold;
    if (weight == QFont::Medium)
        return QFont::Medium;
    return QFont::Normal;
}

} // namespace

void registerFaces()
{
    for (const char* face : faces)
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(face)));
}

QString faceName(QFont::Weight weight)
{
    switch (faceWeight(weight)) {
    case QFont::Bold:
        return QStringLiteral("Geist-Bold");
    case QFont::DemiBold:
        return QStringLiteral("Geist-SemiBold");
    case QFont::Medium:
        return QStringLiteral("Geist-Medium");
    default:
        return QStringLiteral("Geist-Regular");
    }
}

QFont font(double size, QFont::Weight weight, Design)
{
    QFont font(QStringLiteral("Geist"));
    font.setWeight(faceWeight(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    // setPixelSize() refuses zero and below, hence the floor of 1; 12.6 gives 13 and 0.2 gives 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

const QFont& body()
{
    static const QFont style = font(13);
    return style;
}

const QFont& caption()
{
    static const QFont style = font(11);
    return style;
}

const QFont& callout()
{
    static const QFont style = font(12);
    return style;
}

const QFont& headline()
{
    static const QFont style = font(13, QFont::DemiBold);
    return style;
}

const QFont& title2()
{
    static const QFont style = font(22, QFont::DemiBold);
    return style;
}

} // namespace zindle::BrandTypography
