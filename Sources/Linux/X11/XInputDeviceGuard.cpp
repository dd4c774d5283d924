#include "Linux/X11/XInputDeviceGuard.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstring>

namespace zindle {
namespace {

// XI2's DeviceChanged event, from the protocol (XI2proto.h): its type and why it came.
constexpr int deviceChangedType = 1; // XI_DeviceChanged
constexpr int deviceChangeReason = 2; // XIDeviceChange; 1 is XISlaveSwitch
constexpr std::size_t typeOffset = 8;
constexpr std::size_t reasonOffset = 20;

std::uint16_t word(const void* event, std::size_t offset)
{
    std::uint16_t value = 0;
    std::memcpy(&value, static_cast<const char*>(event) + offset, sizeof value);
    return value;
}

} // namespace

void XInputDeviceGuard::install()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(x11->display(), "XInputExtension", &opcode, &event, &error))
        return;
    // It lives as long as the application, which keeps no ownership of its filters.
    static XInputDeviceGuard guard(opcode);
    qGuiApp->installNativeEventFilter(&guard);
}

bool XInputDeviceGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_ge_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC || event->extension != opcode_ ||
        word(event, typeOffset) != deviceChangedType)
        return false;
    return static_cast<const std::uint8_t*>(message)[reasonOffset] == deviceChangeReason;
}

} // namespace zindle
