#pragma once
// One connection to the X server, for one thread at a time. A lost server never ends the process: the connection is
// then marked lost and every later call on it does nothing. Xlib then keeps it locked to the thread that found it
// lost, so the thread that used it last is the one that destroys it. Protocol errors are caught and reported to whoever
// asked, through ErrorTrap, instead of ending the process as Xlib would.

// Qt's headers before Xlib's, whose macros (Bool, Status...) would break them.
#include <QString>

#include <X11/Xlib.h>

#include <atomic>
#include <memory>

namespace zindle {

class XConnection
{
public:
    // Opens the display named by $DISPLAY; nullptr when there is none or it refuses.
    static std::unique_ptr<XConnection> open();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    int fileDescriptor() const { return ConnectionNumber(display_); }
    // The server went away or closed this connection. Any thread.
    bool isLost() const { return lost_->load(); }

private:
    XConnection(Display* display, std::shared_ptr<std::atomic<bool>> lost) : display_(display), lost_(std::move(lost))
    {}

    Display* display_;
    std::shared_ptr<std::atomic<bool>> lost_;
};

// Collects the protocol errors of the requests made on the calling thread while it lives; failed() waits for the
// server's answer to them.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // The first error code since the trap was set, 0 for none.
    int firstError();
    bool failed() { return firstError() != 0; }

private:
    Display* display_;
    int outer_;
};

} // namespace zindle
