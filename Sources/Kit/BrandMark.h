#pragma once
// The app's mark, drawn in code: a green keycap outline with a Z inside and a four-pointed sparkle with two short
// rays at its upper right; the images made from it (the tray icon, the emblem); and BrandEmblem, the view that shows
// the emblem. The images are made once and shared. Main thread.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class QPainter;

namespace zindle::BrandMark {

// The mark's green, (108, 167, 80).
QColor colour();

// The mark at `size` × `size` pixels, on the dark rounded tile when `tile` is set; an empty image for a size of 0
// or less.
QImage bitmap(int size, bool tile);
// Draws the mark in its own 20-unit design space, y down; `eyeOpenness` fades the sparkle group.
void drawGlyph(QPainter& painter, double eyeOpenness);

// The tray's icon, 18 × 18 from 36 pixels, tinted for a dark or light panel.
QIcon menuIcon(bool darkPanel);
// The emblem: the icon resource when the program has one, else the mark at 256 pixels as 128 × 128.
const QPixmap& emblem();

} // namespace zindle::BrandMark

namespace zindle {

// Shows the emblem fitted into its space at its aspect ratio.
class BrandEmblem : public QWidget
{
    Q_OBJECT
public:
    explicit BrandEmblem(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace zindle
