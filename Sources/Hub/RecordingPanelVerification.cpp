// RecordingPanel's hooks for the interface self-tests: a snapshot of its state and geometry, and PNG renderings of
// the strip and the result view. They change nothing.

#include "Hub/RecordingPanel.h"

#include "Feedback/MediaClock.h"
#include "Hub/DictationResultView.h"
#include "Hub/HubWindow.h"
#include "Hub/NativeNotchStrip.h"

#include <QImage>
#include <QPainter>

namespace zindle {

// Frames are flipped to the hub's points, y up. The left and right values follow a running reveal,
// while x, y, width and height describe the panel's window, which is wider than the visible strip.
QVariantMap RecordingPanel::verificationSnapshot() const
{
    const NotchWings wings = currentWings();
    const std::optional<HubGeometry> g = geometry();
    const ScreenFlip flip = this->flip();
    const HubRect frame = flip.up(QRectF(panel_->geometry()));
    const HubRect result = flip.up(QRectF(resultPanel_->geometry()));
    const HubRect popup = flip.up(QRectF(clipboardPanel_->geometry()));
    const bool housing = g && g->atNotch();

    // The reference for the result panel's centre: the middle of the housing, or else of the
    // closed strip and the tab taken together, and 0 without a screen.
    QVariant anchorX = 0;
    if (housing)
        anchorX = g->notch()->midX();
    else if (g)
        anchorX = g->frame(28, 32).united(g->tabFrame()).midX();

    // Both popups share one window, so its visibility is combined with each one's flag to tell
    // them apart; the popup's position is given for whichever was shown last.
    return {
        {QStringLiteral("visible"), panel_->isVisible()},
        {QStringLiteral("left"), wings.left},
        {QStringLiteral("right"), wings.right},
        {QStringLiteral("compositorAnimating"), strip_->revealAnimating()},
        {QStringLiteral("maskWidth"), strip_->currentPath().boundingRect().width()},
        {QStringLiteral("x"), frame.minX()},
        {QStringLiteral("y"), frame.minY()},
        {QStringLiteral("width"), frame.width},
        {QStringLiteral("height"), frame.height},
        {QStringLiteral("notchWidth"), presentation_.notchWidth},
        {QStringLiteral("notchHeight"), housing ? QVariant(g->topInset) : QVariant(0)},
        {QStringLiteral("screenTop"), g ? QVariant(g->screenFrame.maxY()) : QVariant(0)},
        {QStringLiteral("waveform"), presentation_.waveform},
        {QStringLiteral("resultVisible"), resultPanel_->isVisible()},
        {QStringLiteral("resultText"), resultView_->text()},
        {QStringLiteral("resultWidth"), result.width},
        {QStringLiteral("resultHeight"), result.height},
        {QStringLiteral("resultCenterX"), result.midX()},
        {QStringLiteral("resultAnchorX"), anchorX},
        {QStringLiteral("tabVisible"), tab_->isVisible()},
        {QStringLiteral("clipboardVisible"), clipboardPanel_->isVisible() && presentation_.historyExpanded},
        {QStringLiteral("fileDumpVisible"), clipboardPanel_->isVisible() && presentation_.filesExpanded},
        {QStringLiteral("clipboardX"), popup.minX()},
        {QStringLiteral("clipboardY"), popup.minY()},
        {QStringLiteral("liquid"), liquid_->verificationSnapshot()},
        {QStringLiteral("completing"), completing_},
    };
}

// Saves the visible strip at double scale and returns how many of its pixels are green. Since the
// scale is 2, one point counts as up to four pixels. Returns 0 without saving when this is no
// preview or no wing or housing has any width.
int RecordingPanel::renderStripForVerification(const QString& path)
{
    if (!preview_)
        return 0;
    // The left wing ends at leftCapacity: with wings of 84 and 48 and no notch the area starts at
    // 112 - 84 = 28 and is 132 wide.
    const QRectF area(presentation_.leftCapacity - presentation_.leftWidth, 0,
        presentation_.leftWidth + presentation_.notchWidth + presentation_.rightWidth, presentation_.height);
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty())
        return 0;
    strip_->resize(panel_->size());
    QImage image(pixels.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so uncovered pixels stay transparent
    // and are not counted.
    strip_->render(&image, QPoint(), QRegion(pixels), QWidget::DrawChildren);
    image.save(path, "PNG");
    int green = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The colour itself, not its premultiplied form: a half-covered green pixel is as green.
            const QColor c = image.pixelColor(x, y);
            const double a = c.alphaF();
            if (!(a > 0.2))
                continue;
            const double r = c.redF();
            const double gr = c.greenF();
            const double b = c.blueF();
            // Green must clearly lead both other channels: (0.2, 0.8, 0.35) counts, since 0.8
            // exceeds 0.23 and 0.44, while white fails at 1 > 1.15.
            if (gr > 0.28 && gr > 1.15 * r && gr > 1.25 * b)
                ++green;
        }
    }
    return green;
}

void RecordingPanel::renderResultForVerification(const QString& path)
{
    if (!preview_)
        return;
    // Twice the view's size with a ratio of 2, so the view still paints in its own points.
    QImage image(resultView_->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    resultView_->render(&image);
    image.save(path, "PNG");
}

} // namespace zindle
