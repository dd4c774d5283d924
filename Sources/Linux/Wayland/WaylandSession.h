#pragma once
// Which kind of session the program runs in, read once at start from the environment the session gives it: a
// Wayland compositor named by WAYLAND_DISPLAY, or a session type of "wayland". Main thread, before the application
// object exists.

namespace zindle {

bool isWaylandSession();

// Puts Qt's windows on the session's Xwayland server: there the hub can stay above every window without taking the
// focus, which a Wayland window cannot. Does nothing without an X display.
void useXwaylandWindows();

} // namespace zindle
