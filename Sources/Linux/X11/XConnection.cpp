#include "Linux/X11/XConnection.h"

#include <mutex>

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

} // namespace

std::unique_ptr<XConnection> XConnection::open()
{
    installErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    auto lost = std::make_shared<std::atomic<bool>>(false);
    XSetIOErrorExitHandler(display, markLost, lost.get());
    return std::unique_ptr<XConnection>(new XConnection(display, std::move(lost)));
}

XConnection::~XConnection()
{
    XCloseDisplay(display_);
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
