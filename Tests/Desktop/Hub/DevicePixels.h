#pragma once
// xdotool and the X server count device pixels; Qt and the hub count device-independent ones, which differ when the
// desktop runs at a scale above 1 (QT_SCALE_FACTOR=2).

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QStringList>

namespace zindle::testing {

// xdotool's arguments that move the pointer to a point in Qt's coordinates.
inline QStringList mouseMoveTo(QPoint point)
{
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return {QStringLiteral("mousemove"), QString::number(qRound(point.x() * ratio)),
        QString::number(qRound(point.y() * ratio))};
}

} // namespace zindle::testing
