#include "Linux/X11/X11Screens.h"

// Qt's headers come before Xlib's, whose macros (None, KeyPress) would break them.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "Linux/X11/XConnection.h"

#include <X11/extensions/shape.h>

#include <cmath>
#include <vector>

namespace zindle {
namespace {

double pixelRatio()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1;
}

} // namespace

X11Screens::X11Screens() : connection_(XConnection::open()), compositorPoll_(new QTimer(this))
{
    compositing_ = readCompositing();
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        Q_EMIT changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Screens::changed);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &Screens::changed);
    // A compositor that starts or stops sends us nothing; a slow look is enough for a change of surfaces.
    compositorPoll_->setInterval(2000);
    connect(compositorPoll_, &QTimer::timeout, this, [this] {
        const bool now = readCompositing();
        if (now != compositing_) {
            compositing_ = now;
            Q_EMIT changed();
        }
    });
    compositorPoll_->start();
}

X11Screens::~X11Screens() = default;

void X11Screens::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Screens::changed);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::changed);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &Screens::changed);
}

std::vector<ScreenInfo> X11Screens::screens() const
{
    std::vector<ScreenInfo> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        ScreenInfo info{screen->name(), screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio(),
            std::nullopt, screen == primary, Screens::idOfName(screen->name())};
        if (info.primary)
            result.insert(result.begin(), info);
        else
            result.push_back(info);
    }
    return result;
}

QPoint X11Screens::pointer() const
{
    if (!connection_ || connection_->isLost())
        return {};
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(connection_->display(), connection_->root(), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return {};
    const double ratio = pixelRatio();
    return {int(std::lround(rootX / ratio)), int(std::lround(rootY / ratio))};
}

bool X11Screens::primaryButtonDown() const
{
    if (!connection_ || connection_->isLost())
        return false;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    return XQueryPointer(connection_->display(), connection_->root(), &root, &child, &rootX, &rootY, &x, &y, &mask) &&
        (mask & Button1Mask);
}

void X11Screens::combine(QWindow* window, int kind, const QRegion& region)
{
    if (!connection_ || connection_->isLost() || !window)
        return;
    const auto id = Window(window->winId());
    const double ratio = window->devicePixelRatio();
    Display* display = connection_->display();
    ErrorTrap trap(display);
    if (kind == ShapeBounding && region.isEmpty()) {
        XShapeCombineMask(display, id, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        std::vector<XRectangle> rectangles;
        for (const QRect& rect : region) {
            const int left = int(std::floor(rect.x() * ratio));
            const int top = int(std::floor(rect.y() * ratio));
            rectangles.push_back({short(left), short(top), ushort(std::ceil((rect.x() + rect.width()) * ratio) - left),
                ushort(std::ceil((rect.y() + rect.height()) * ratio) - top)});
        }
        XShapeCombineRectangles(display, id, kind, 0, 0, rectangles.data(), int(rectangles.size()), ShapeSet, Unsorted);
    }
    XFlush(display);
    trap.failed();
}

void X11Screens::setInputRegion(QWindow* window, const QRegion& region)
{
    combine(window, ShapeInput, region);
}

void X11Screens::setShape(QWindow* window, const QRegion& region)
{
    combine(window, ShapeBounding, region);
}

bool X11Screens::compositing() const
{
    return compositing_;
}

bool X11Screens::readCompositing() const
{
    if (!connection_ || connection_->isLost())
        return false;
    Display* display = connection_->display();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != None;
}

} // namespace zindle
