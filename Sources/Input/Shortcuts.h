#pragma once
// The two shortcuts the user can choose: the one held to dictate and the one held to speak a command. Stored by case
// name. Any thread.

namespace zindle {

enum class DictationShortcut {
    option,
    optionSpace,
    controlOptionSpace,
    fn,
};

enum class DeviceActionShortcut {
    rightOptionShift,
    controlShiftSpace,
    commandShiftSpace,
    disabled,
};

} // namespace zindle
