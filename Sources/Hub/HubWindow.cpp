/*
 * Intercepts the mouse events of the panel's own native window before Qt hands them to the child
 * widgets. A left press on a draggable window is copied and held back; the later moves and the
 * release then decide whether it becomes a drag, a click for the handler, or input for the control
 * beneath. The held press, the drag flag and the replay flag carry this decision from one event to
 * the next.
 */
#include "Hub/HubWindow.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QWindow>

#include <cmath>

namespace zindle {

HubWindow::HubWindow(QWidget* content)
    : QWidget(nullptr,
          Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
              Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    winId(); // the window handle exists from now on, for the filter and for input regions
    windowHandle()->installEventFilter(this);
    setContent(content);
}

HubWindow::~HubWindow() = default;

void HubWindow::setContent(QWidget* content)
{
    if (content == content_)
        return;
    if (content_)
        content_->setParent(nullptr);
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
}

void HubWindow::resizeEvent(QResizeEvent*)
{
    if (content_)
        content_->setGeometry(rect());
}

void HubWindow::orderFront()
{
    if (!isVisible())
        show();
    // Override-redirect windows are stacked by the order they are raised in, not by the window manager.
    raise();
}

void HubWindow::orderOut()
{
    if (isVisible())
        hide();
}

bool HubWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Replayed events pass through this filter again; without the flag the replayed press would be
    // held back a second time and never reach its widget.
    if (watched != windowHandle() || replaying_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handleMouse(static_cast<QMouseEvent*>(event));
    default:
        return false;
    }
}

bool HubWindow::handleMouse(QMouseEvent* event)
{
    // A held press keeps its gesture going even if `draggable` is switched off halfway.
    if (!draggable && !press_)
        return false;
    const QPointF global = event->globalPosition();
    if (event->type() == QEvent::MouseButtonPress) {
        if (event->button() != Qt::LeftButton)
            return false;
        // Qt's event ends with this call, so a copy is kept for the release.
        press_.reset(event->clone());
        pressAt_ = global;
        dragging_ = false;
        return true;
    }
    if (!press_)
        return false;
    if (event->type() == QEvent::MouseMove) {
        if (!(event->buttons() & Qt::LeftButton))
            return false;
        if (!dragging_) {
            // The distance is straight-line: 3 across and 4 down make 5 and start a drag, while
            // exactly 4 is still a click.
            if (std::hypot(global.x() - pressAt_.x(), global.y() - pressAt_.y()) <= 4)
                return true;
            dragging_ = true;
            if (dragged)
                dragged(HubDragPhase::began, global);
            // The handler may run code that ends the drag; no move is reported after that.
            if (!dragging_)
                return true;
        }
        if (dragged)
            dragged(HubDragPhase::moved, global);
        return true;
    }
    if (event->button() != Qt::LeftButton)
        return false;
    std::unique_ptr<QMouseEvent> press = std::move(press_);
    if (dragging_) {
        dragging_ = false;
        if (dragged)
            dragged(HubDragPhase::ended, global);
        return true;
    }
    if (clicked) {
        clicked();
        return true;
    }
    // The position of the press picks the button, not that of the release.
    if (auto* button = qobject_cast<QAbstractButton*>(childAt(press->position().toPoint()))) {
        button->click();
        return true;
    }
    // Anything else under the press gets the press and this release as if nothing had stood between.
    replaying_ = true;
    std::unique_ptr<QMouseEvent> release(event->clone());
    QCoreApplication::sendEvent(windowHandle(), press.get());
    QCoreApplication::sendEvent(windowHandle(), release.get());
    replaying_ = false;
    return true;
}

} // namespace zindle
