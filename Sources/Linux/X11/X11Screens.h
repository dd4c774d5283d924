#pragma once
// The screens from Qt, the primary first, and what Qt does not offer on X11: the pointer and its button as the
// server sees them (Qt's state goes stale while the pointer is over other apps' windows), with the server's raw
// pointer events to tell when to read them again, input and bounding shapes through XShape, and whether a compositor
// holds the screen's _NET_WM_CM selection, watched through XFixes. Main thread.

#include "Platform/Screens.h"

#include <memory>

class QScreen;
class QSocketNotifier;
class QTimer;

namespace zindle {

class XConnection;

class X11Screens final : public Screens
{
    Q_OBJECT
public:
    // Works without an X server too: then the pointer reads (0, 0) and shapes do nothing.
    X11Screens();
    ~X11Screens() override;

    std::vector<ScreenInfo> screens() const override;
    QPoint pointer() const override;
    bool primaryButtonDown() const override;
    void setInputRegion(QWindow* window, const QRegion& region) override;
    void setShape(QWindow* window, const QRegion& region) override;
    bool compositing() const override;
    bool reportsPointerMotion() const override;

private:
    void watchScreen(QScreen* screen);
    void listen();
    void readEvents();
    void takeQueuedEvents() const;
    void compositorMayHaveChanged();
    bool readCompositing() const;
    unsigned long compositorSelection() const;
    void combine(QWindow* window, int kind, const QRegion& region);

    std::unique_ptr<XConnection> connection_;
    bool compositing_ = false;
    QTimer* compositorPoll_;
    QSocketNotifier* events_ = nullptr;
    int inputOpcode_ = -1;
    int fixesEvent_ = -1;
    bool pointerEvents_ = false;
    bool compositorEvents_ = false;
};

} // namespace zindle
