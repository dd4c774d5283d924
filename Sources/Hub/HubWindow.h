#pragma once
// The window class of the hub's panels: frameless, above every other window (a full-screen one too, as the window
// manager is bypassed), on every desktop, and never given the keyboard focus, so dictation goes on into the app the
// user works in. A draggable hub window tells a click from a drag: the pointer must move more than 4 pixels after
// the press; a click without a `clicked` handler reaches the control under it. Main thread.

#include "Hub/HubGeometry.h"

#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <memory>

namespace zindle {

class HubWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HubWindow(QWidget* content = nullptr);
    ~HubWindow() override;

    QWidget* content() const { return content_; }
    // Replaces the content, which fills the window; the old content is kept by its owner.
    void setContent(QWidget* content);

    // Shows the window without taking the focus, above the others.
    void orderFront();
    void orderOut();

    bool draggable = false;
    // Pointer positions are global, in Qt's coordinates.
    std::function<void(HubDragPhase, QPointF)> dragged;
    std::function<void()> clicked;

    bool dragging() const { return dragging_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // Answers whether the event was taken.
    bool handleMouse(QMouseEvent* event);

    QWidget* content_ = nullptr;
    std::unique_ptr<QMouseEvent> press_;
    QPointF pressAt_;
    bool dragging_ = false;
    bool replaying_ = false;
};

} // namespace zindle
