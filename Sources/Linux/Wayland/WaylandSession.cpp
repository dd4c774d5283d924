/*
 * Answers both questions from environment variables alone; an empty variable counts the same as an
 * unset one.
 */
#include "Linux/Wayland/WaylandSession.h"

#include <QByteArray>
#include <QtGlobal>

namespace zindle {

bool isWaylandSession()
{
    return !qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

void useXwaylandWindows()
{
    if (!qgetenv("DISPLAY").isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace zindle
