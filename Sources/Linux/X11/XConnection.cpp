#include "Linux/X11/XConnection.h"

#include <mutex>
#include <set>

#include <signal.h>

namespace zindle {
namespace {

// Xlib has one error handler for the process; it records errors for the trap of the thread that made the request.
thread_local int trappedError = 0;
thread_local int trapDepth = 0;

int recordError(Display*, XErrorEvent* error)
{
    if (trapDepth > 0 && trappedError == 0)
        trappedError = error->error_code;
    return 0;
}

void installErrorHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] { XSetErrorHandler(recordError); });
}

void markLost(Display*, void* lost)
{
    static_cast<std::atomic<bool>*>(lost)->store(true);
}

// Xlib also has one handler for a lost connection, called before the connection's own exit handler. Qt installs
// one that ends the process, whichever connection was lost; ours only reports our own connections as lost, and
// leaves the others to the handler that was there before.
std::mutex ownDisplaysMutex;
std::set<Display*> ownDisplays;
std::atomic<XIOErrorHandler> previousIOHandler = nullptr;

int handleLostConnection(Display* display)
{
    {
        std::lock_guard lock(ownDisplaysMutex);
        if (ownDisplays.contains(display))
            return 0;
    }
    const XIOErrorHandler previous = previousIOHandler.load();
    return previous ? previous(display) : 0;
}

// Again at each connection: another library may have put its own in place since.
void installLostConnectionHandler()
{
    const XIOErrorHandler previous = XSetIOErrorHandler(handleLostConnection);
    if (previous != handleLostConnection)
        previousIOHandler = previous;
}

// libxcb writes with writev, so a write to a connection that the server dropped while something it sent was still
// unread raises SIGPIPE, which would end the process before Xlib reports the connection lost. Unless the program
// handles the signal itself, the write fails instead.
void ignoreBrokenPipes()
{
    static std::once_flag ignored;
    std::call_once(ignored, [] {
        struct sigaction current{};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
}

} // namespace

std::unique_ptr<XConnection> XConnection::open()
{
    installErrorHandler();
    installLostConnectionHandler();
    ignoreBrokenPipes();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    {
        std::lock_guard lock(ownDisplaysMutex);
        ownDisplays.insert(display);
    }
    auto lost = std::make_shared<std::atomic<bool>>(false);
    XSetIOErrorExitHandler(display, markLost, lost.get());
    return std::unique_ptr<XConnection>(new XConnection(display, std::move(lost)));
}

XConnection::~XConnection()
{
    XCloseDisplay(display_);
    std::lock_guard lock(ownDisplaysMutex);
    ownDisplays.erase(display_);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(trappedError)
{
    XSync(display_, False);
    trappedError = 0;
    ++trapDepth;
}

ErrorTrap::~ErrorTrap()
{
    XSync(display_, False);
    --trapDepth;
    trappedError = outer_;
}

int ErrorTrap::firstError()
{
    XSync(display_, False);
    return trappedError;
}

} // namespace zindle
