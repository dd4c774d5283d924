#pragma once
// Keeps Qt 6.4's X11 platform from setting up an input device on the server's word that a device changed (XI2
// DeviceChanged, reason DeviceChange). Qt 6.4 takes every such event for a new pointer with no master: the device is
// registered apart from its master, the hierarchy event that follows keeps that registration, and its touch device
// set-up reads the master of a device that has none; when a new input device arrives (a keyboard plugged in; on
// Wayland, any client of the compositor's fake input, as the remote desktop portal is) the program died there. The
// hierarchy events, which every device added or removed brings, set devices up with their masters, and they all still
// reach Qt; so do the DeviceChanged events of a slave switch, which keep a scrolling device's position. What is lost
// is Qt's view of a device whose axes change while it stays, which it never had right. Main thread.

#include <QAbstractNativeEventFilter>

namespace zindle {

class XInputDeviceGuard final : public QAbstractNativeEventFilter
{
public:
    // Installs the guard on the application's X connection; does nothing on another platform.
    static void install();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    explicit XInputDeviceGuard(int opcode) : opcode_(opcode) {}

    int opcode_;
};

} // namespace zindle
