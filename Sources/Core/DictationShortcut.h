#pragma once
// The key or chord the user holds to dictate, stored by case name in the setting "shortcut". The stored names stay
// those of the other platform: `option` is Alt here, and `fn` is Right Ctrl. Any thread.

#include "Core/RawValue.h"

namespace zindle {

enum class DictationShortcut { option, optionSpace, controlOptionSpace, fn };

template <>
struct RawValues<DictationShortcut>
{
    static constexpr std::array cases{
        std::pair{DictationShortcut::option, u"option"},
        std::pair{DictationShortcut::optionSpace, u"optionSpace"},
        std::pair{DictationShortcut::controlOptionSpace, u"controlOptionSpace"},
        std::pair{DictationShortcut::fn, u"fn"},
    };
};

} // namespace zindle
