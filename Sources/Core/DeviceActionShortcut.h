#pragma once
// The key combination that starts a voice command, read by case name from the setting "actionShortcut"; a missing
// or unknown name reads as `rightOptionShift`. Any thread.

#include "Core/RawValue.h"

namespace zindle {

enum class DeviceActionShortcut { rightOptionShift, controlShiftSpace, commandShiftSpace, disabled };

template <>
struct RawValues<DeviceActionShortcut>
{
    static constexpr std::array cases{
        std::pair{DeviceActionShortcut::rightOptionShift, u"rightOptionShift"},
        std::pair{DeviceActionShortcut::controlShiftSpace, u"controlShiftSpace"},
        std::pair{DeviceActionShortcut::commandShiftSpace, u"commandShiftSpace"},
        std::pair{DeviceActionShortcut::disabled, u"disabled"},
    };
};

} // namespace zindle
