#include "Linux/X11/X11Screens.h"

// Qt's headers come before Xlib's, whose macros (None, KeyPress) would break them.
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include "Linux/X11/XConnection.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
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
    connect(compositorPoll_, &QTimer::timeout, this, &X11Screens::compositorMayHaveChanged);
    listen();
    // Without the server's notices, a slow look is enough for a change of surfaces.
    if (!compositorEvents_) {
        compositorPoll_->setInterval(2000);
        compositorPoll_->start();
    }
}

// The server tells of what would otherwise be polled: the raw pointer motion and buttons of every device, which
// reach the root window whoever has the pointer, and a change of the compositor's selection owner.
void X11Screens::listen()
{
    if (!connection_ || connection_->isLost())
        return;
    Display* display = connection_->display();
    int event = 0;
    int error = 0;
    if (XQueryExtension(display, "XInputExtension", &inputOpcode_, &event, &error)) {
        // Raw events of the master devices come from version 2.1 on.
        int major = 2;
        int minor = 2;
        if (XIQueryVersion(display, &major, &minor) == Success && (major > 2 || minor >= 1)) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawMotion);
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
            XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
            ErrorTrap trap(display);
            XISelectEvents(display, connection_->root(), &mask, 1);
            pointerEvents_ = !trap.failed();
        }
    }
    if (XFixesQueryExtension(display, &fixesEvent_, &error)) {
        ErrorTrap trap(display);
        XFixesSelectSelectionInput(display, connection_->root(), compositorSelection(),
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                XFixesSelectionClientCloseNotifyMask);
        compositorEvents_ = !trap.failed();
    }
    if (!pointerEvents_ && !compositorEvents_)
        return;
    events_ = new QSocketNotifier(connection_->fileDescriptor(), QSocketNotifier::Read, this);
    connect(events_, &QSocketNotifier::activated, this, &X11Screens::readEvents);
    // Replies to our own requests may have brought events in with them.
    QMetaObject::invokeMethod(this, &X11Screens::readEvents, Qt::QueuedConnection);
}

void X11Screens::readEvents()
{
    if (!connection_ || connection_->isLost()) {
        // A closed socket stays readable: it is not watched any longer.
        if (events_)
            events_->setEnabled(false);
        return;
    }
    Display* display = connection_->display();
    bool moved = false;
    bool compositor = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == GenericEvent && event.xcookie.extension == inputOpcode_)
            moved = true;
        else if (event.type == fixesEvent_ + XFixesSelectionNotify)
            compositor = true;
    }
    if (compositor)
        compositorMayHaveChanged();
    if (moved)
        Q_EMIT pointerMoved();
}

void X11Screens::compositorMayHaveChanged()
{
    const bool now = readCompositing();
    if (now != compositing_) {
        compositing_ = now;
        Q_EMIT changed();
    }
}

bool X11Screens::reportsPointerMotion() const
{
    return pointerEvents_ && connection_ && !connection_->isLost();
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
    const bool read =
        XQueryPointer(connection_->display(), connection_->root(), &root, &child, &rootX, &rootY, &x, &y, &mask);
    takeQueuedEvents();
    if (!read)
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
    const bool read =
        XQueryPointer(connection_->display(), connection_->root(), &root, &child, &rootX, &rootY, &x, &y, &mask);
    takeQueuedEvents();
    return read && (mask & Button1Mask);
}

// Waiting for a reply reads whatever events came before it into Xlib's queue, where the socket no longer shows
// them: they are taken on the next turn of the loop.
void X11Screens::takeQueuedEvents() const
{
    if ((pointerEvents_ || compositorEvents_) && XEventsQueued(connection_->display(), QueuedAlready) > 0)
        QMetaObject::invokeMethod(const_cast<X11Screens*>(this), &X11Screens::readEvents, Qt::QueuedConnection);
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
    takeQueuedEvents();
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
    const bool owned = XGetSelectionOwner(connection_->display(), compositorSelection()) != None;
    takeQueuedEvents();
    return owned;
}

unsigned long X11Screens::compositorSelection() const
{
    Display* display = connection_->display();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XInternAtom(display, name.constData(), False);
}

} // namespace zindle
