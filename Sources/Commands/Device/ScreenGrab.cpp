/*
 * Grabs the primary screen, encodes it as PNG in memory and hands it to the clipboard, with a
 * separate outcome for each stage that can fail.
 */
#include "Commands/Device/ScreenGrab.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace zindle {

ScreenGrab::Outcome QtScreenGrab::copyPrimaryScreenToClipboard()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the pixmap stays null, so both failures end in noImage.
    const QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    if (picture.isNull())
        return Outcome::noImage;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG") || png.isEmpty())
        return Outcome::notEncoded;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return Outcome::notCopied;
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto* data = new QMimeData;
    data->setData(u"image/png"_s, png);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    return Outcome::copied;
}

} // namespace zindle
