#pragma once
// What voice commands need of the desktop beyond Desktop: the services that device actions use (the opener, sound,
// files and clipboard, media players, Bluetooth, the screen, the installed apps) and the accessibility driver of
// app control. ZindleApp builds it from the Linux back ends, tests from stand-ins; it lives longer than the store.
// Main thread.

#include "Commands/AppControl/AppCommandModel.h"
#include "Commands/Device/DeviceActionExecutor.h"

#include <functional>
#include <memory>

namespace zindle {

struct CommandServices
{
    DeviceServices device;
    // A fresh driver for each app-control run.
    std::function<std::unique_ptr<AppCommandAXDriver>()> makeDriver;
};

} // namespace zindle
