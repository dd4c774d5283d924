/*
 * Turns a symbol name into a tinted bitmap or an icon. A name goes through the table to an SVG
 * file, which is parsed into a cached renderer; symbolPixmap draws that at the exact pixel size
 * and recolours it. An icon holds no bitmap: its SymbolEngine keeps the name and colour and calls
 * symbolPixmap at each paint, with the size and pixel ratio of the moment. The cache has no lock,
 * so the drawing functions belong on one thread.
 */
#include "Kit/SymbolIcon.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace zindle {
namespace {

// Symbol name -> file of the icon set. The build compiles in exactly the files named here.
const QHash<QString, QString>& symbolFiles()
{
    // Lookups are exact and case-sensitive. A new symbol needs a row here, since hasSymbol and
    // renderer both consult nothing else.
    static const QHash<QString, QString> table{
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise.svg")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow-down-circle.svg")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("arrow-repeat.svg")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("box-arrow-up-right.svg")},
        {QStringLiteral("bolt"), QStringLiteral("lightning.svg")},
        {QStringLiteral("books.vertical"), QStringLiteral("book.svg")},
        {QStringLiteral("briefcase"), QStringLiteral("briefcase.svg")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("chat-dots.svg")},
        {QStringLiteral("calendar"), QStringLiteral("calendar.svg")},
        {QStringLiteral("chart.bar"), QStringLiteral("bar-chart.svg")},
        {QStringLiteral("checkmark"), QStringLiteral("check-lg.svg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check-circle-fill.svg")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("patch-check.svg")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("shield-fill-check.svg")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down.svg")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right.svg")},
        {QStringLiteral("circle.dashed"), QStringLiteral("circle.svg")},
        {QStringLiteral("clipboard"), QStringLiteral("clipboard.svg")},
        {QStringLiteral("clock"), QStringLiteral("clock.svg")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("clock-history.svg")},
        {QStringLiteral("cloud"), QStringLiteral("cloud.svg")},
        {QStringLiteral("command"), QStringLiteral("command.svg")},
        {QStringLiteral("cpu"), QStringLiteral("cpu.svg")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("pc-display.svg")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("files.svg")},
        {QStringLiteral("doc.text"), QStringLiteral("file-earmark-text.svg")},
        {QStringLiteral("ellipsis"), QStringLiteral("three-dots.svg")},
        {QStringLiteral("envelope"), QStringLiteral("envelope.svg")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("exclamation-circle.svg")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("exclamation-triangle.svg")},
        {QStringLiteral("folder"), QStringLiteral("folder.svg")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-plus.svg")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-fill.svg")},
        {QStringLiteral("gearshape"), QStringLiteral("gear.svg")},
        {QStringLiteral("globe"), QStringLiteral("globe.svg")},
        {QStringLiteral("house"), QStringLiteral("house.svg")},
        {QStringLiteral("info.circle"), QStringLiteral("info-circle.svg")},
        {QStringLiteral("keyboard"), QStringLiteral("keyboard.svg")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("laptop.svg")},
        {QStringLiteral("list.bullet"), QStringLiteral("list-ul.svg")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock-fill.svg")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield-lock.svg")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search.svg")},
        {QStringLiteral("mic"), QStringLiteral("mic.svg")},
        {QStringLiteral("mic.fill"), QStringLiteral("mic-fill.svg")},
        {QStringLiteral("person"), QStringLiteral("person.svg")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("person-circle.svg")},
        {QStringLiteral("pin"), QStringLiteral("pin.svg")},
        {QStringLiteral("pin.fill"), QStringLiteral("pin-fill.svg")},
        {QStringLiteral("play.fill"), QStringLiteral("play-fill.svg")},
        {QStringLiteral("plus"), QStringLiteral("plus-lg.svg")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders.svg")},
        {QStringLiteral("sparkles"), QStringLiteral("stars.svg")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("volume-up.svg")},
        {QStringLiteral("speedometer"), QStringLiteral("speedometer2.svg")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("box-arrow-up.svg")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("pencil-square.svg")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("grid.svg")},
        {QStringLiteral("star"), QStringLiteral("star.svg")},
        {QStringLiteral("star.fill"), QStringLiteral("star-fill.svg")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop-fill.svg")},
        {QStringLiteral("text.alignleft"), QStringLiteral("text-left.svg")},
        {QStringLiteral("text.bubble"), QStringLiteral("chat-left-text.svg")},
        {QStringLiteral("text.quote"), QStringLiteral("quote.svg")},
        {QStringLiteral("textformat"), QStringLiteral("fonts.svg")},
        {QStringLiteral("tray.full"), QStringLiteral("inbox-fill.svg")},
        {QStringLiteral("trash"), QStringLiteral("trash.svg")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("magic.svg")},
        {QStringLiteral("waveform"), QStringLiteral("soundwave.svg")},
        {QStringLiteral("wifi.slash"), QStringLiteral("wifi-off.svg")},
        {QStringLiteral("xmark"), QStringLiteral("x-lg.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("x-circle-fill.svg")},
    };
    return table;
}

// Each symbol's file is parsed once, on first use, and kept for the life of the program.
QSvgRenderer* renderer(const QString& name)
{
    // The map owns the renderers, so callers get a borrowed pointer that they must not delete. It
    // stays valid when the map grows, because no entry is ever removed and the renderer itself
    // does not move.
    static std::unordered_map<QString, std::unique_ptr<QSvgRenderer>> loaded;
    if (const auto known = loaded.find(name); known != loaded.end())
        return known->second.get();
    const QString file = symbolFiles().value(name);
    // value() gives an empty string for a name without a row, which ends here as a null renderer
    // and, in symbolPixmap, as an empty pixmap.
    if (file.isEmpty())
        return nullptr;
    auto svg = std::make_unique<QSvgRenderer>(QStringLiteral(":/symbols/") + file);
    // A file that is absent or can't be parsed is reported like an unknown name. Neither failure
    // is stored, so the next request tries again.
    if (!svg->isValid())
        return nullptr;
    return loaded.emplace(name, std::move(svg)).first->second.get();
}

// Draws the symbol afresh for whatever rectangle and device a QIcon is asked to fill, which keeps
// it sharp where a stored bitmap would have to be scaled.
class SymbolEngine final : public QIconEngine
{
public:
    SymbolEngine(QString name, double size, QColor colour) : name_(std::move(name)), size_(size), colour_(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor colour = colour_;
        // Disabled icons fade relative to their own colour: an alpha of 1 becomes 0.42 and one of
        // 0.5 becomes 0.21. The other modes and both states look alike.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.42f);
        // The ratio comes from the device being painted on, so the same icon is sharp on screens
        // of different scales; 2 stands in when the painter has no device.
        const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 2;
        // The symbol is square, so the shorter side decides: a 24 × 16 rectangle gets a 16 × 16
        // symbol, placed at its top left corner.
        const QPixmap pixmap = symbolPixmap(name_, std::min(rect.width(), rect.height()), colour, dpr);
        painter->drawPixmap(rect.topLeft(), pixmap);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap result(size);
        // A new pixmap's contents are undefined until filled, and the symbol covers just part of
        // it.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        // The fresh pixmap has a ratio of 1, so paint treats `size` as plain pixels: 32 × 32 is
        // rendered with 32 pixels a side.
        paint(&painter, QRect(QPoint(), size), mode, state);
        return result;
    }
    // Every requested size can be met exactly, as the symbol is drawn from vectors and not picked
    // from a set of bitmaps.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // A QIcon that detaches from its copies needs an engine of its own, which it then owns.
    QIconEngine* clone() const override { return new SymbolEngine(name_, size_, colour_); }

private:
    QString name_;
    double size_;
    QColor colour_;
};

} // namespace

bool hasSymbol(const QString& name)
{
    return symbolFiles().contains(name);
}

QPixmap symbolPixmap(const QString& name, double size, const QColor& colour, double devicePixelRatio)
{
    QSvgRenderer* svg = renderer(name);
    // Rounding up keeps a fractional last pixel: size 15 at a ratio of 1.25 is 18.75, so 19 pixels
    // are drawn.
    const int pixels = int(std::ceil(size * devicePixelRatio));
    // A size or ratio of zero or less ends here too, before an image without pixels could be
    // painted on.
    if (!svg || pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the conversion below reads it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(0, 0, pixels, pixels));
        // SourceIn keeps the coverage already drawn and replaces its colour, so the colours inside
        // the SVG don't matter. Alphas multiply: an edge pixel covered by half, tinted at alpha
        // 0.42, ends at 0.21.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // With the ratio set, 32 pixels at a ratio of 2 are laid out as 16 logical pixels. Without it
    // the symbol would appear twice as large.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon symbolIcon(const QString& name, double size, const QColor& colour)
{
    // This checks the table alone; the file is not parsed until the icon is first painted. An
    // unknown name gives a null icon.
    if (!hasSymbol(name))
        return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolEngine(name, size, colour));
}

} // namespace zindle
