/*
 * Opens a connection of its own and asks the server over it for the repeat settings at each call.
 * The on/off switch comes from the core keyboard state, the delay and interval in milliseconds
 * from XKB.
 */
#include "Linux/X11/X11KeyRepeat.h"

#include "Linux/X11/XConnection.h"

#include <X11/XKBlib.h>

namespace zindle {

std::unique_ptr<X11KeyRepeat> X11KeyRepeat::create()
{
    std::unique_ptr<XConnection> connection = XConnection::open();
    if (!connection)
        return nullptr;
    return std::unique_ptr<X11KeyRepeat>(new X11KeyRepeat(std::move(connection)));
}

X11KeyRepeat::X11KeyRepeat(std::unique_ptr<XConnection> connection) : connection_(std::move(connection))
{}

X11KeyRepeat::~X11KeyRepeat() = default;

std::optional<KeyRepeatSettings> X11KeyRepeat::current() const
{
    if (connection_->isLost())
        return std::nullopt;
    Display* display = connection_->display();
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    unsigned int delay = 0;
    unsigned int interval = 0;
    // The connection is checked again because it can be lost during these requests, which would
    // leave the values meaningless.
    if (!XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval) || connection_->isLost())
        return std::nullopt;
    return KeyRepeatSettings{state.global_auto_repeat == AutoRepeatModeOn, int(delay), int(interval)};
}

} // namespace zindle
