#pragma once
// The screens and the pointer, as the hub needs them to place itself, and the few window services that Qt lacks on
// X11. The primary screen comes first. On Linux no screen has a notch; a self-test can hand one in, and the hub then
// treats that screen as a notched one. Main thread.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

#include <optional>
#include <vector>

class QWindow;

namespace zindle {

struct ScreenInfo
{
    QString name;
    QRect geometry; // in device-independent pixels
    QRect available; // without panels and docks
    qreal scale = 1; // device pixels per independent pixel
    std::optional<QRect> notch;
    bool primary = false;
    quint32 id = 0; // stable for an output: a hash of its name
};

class Screens : public QObject
{
    Q_OBJECT
public:
    virtual std::vector<ScreenInfo> screens() const = 0;
    // The pointer in device-independent pixels, and whether its primary button is down, read from the server: the
    // toolkit's own state is stale while the pointer is over other apps' windows.
    virtual QPoint pointer() const = 0;
    virtual bool primaryButtonDown() const = 0;
    // The part of `window` that takes clicks, in its own device-independent pixels; an empty region passes every
    // click to the window below. X11 does not pass clicks through transparent pixels by itself.
    virtual void setInputRegion(QWindow* window, const QRegion& region) = 0;
    // The part of `window` that is drawn at all; elsewhere the window below shows. Without a compositor this is how a
    // rounded shape avoids black corners. An empty region means the whole window.
    virtual void setShape(QWindow* window, const QRegion& region) = 0;
    // Whether a compositor blends translucent windows with what lies below.
    virtual bool compositing() const = 0;
    // Whether pointerMoved() tells of every move of the pointer and every press or release of its buttons, so that a
    // caller need read the pointer only after one; otherwise it must poll.
    virtual bool reportsPointerMotion() const { return false; }

    // The id of an output's name: FNV-1a of its UTF-8 bytes, never 0.
    static quint32 idOfName(const QString& name);

Q_SIGNALS:
    // A screen was added, removed, moved or rescaled, or a compositor came or went.
    void changed();
    // The pointer moved, or one of its buttons changed, anywhere on the desktop.
    void pointerMoved();
};

} // namespace zindle
