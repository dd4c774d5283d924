#pragma once
// The screens and the pointer, as the hub needs them to place itself. On Linux no screen has a notch; a self-test
// can hand one in, and the hub then treats that screen as a notched one. Main thread.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace zindle {

struct ScreenInfo
{
    QString name;
    QRect geometry; // in device-independent pixels
    QRect available; // without panels and docks
    qreal scale = 1; // device pixels per independent pixel
    std::optional<QRect> notch;
    bool primary = false;
};

class Screens : public QObject
{
    Q_OBJECT
public:
    virtual std::vector<ScreenInfo> screens() const = 0;
    virtual QPoint pointer() const = 0;

Q_SIGNALS:
    // A screen was added, removed, moved or rescaled.
    void changed();
};

} // namespace zindle
