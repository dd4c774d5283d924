#pragma once
// Where a voice command is understood. Read once from the setting "commandSpeechMode": "local" and "cloud" name
// their case, anything else (a missing value and "automatic" included) reads as `automatic`. Any thread.

#include "Core/RawValue.h"

namespace zindle {

enum class CommandSpeechMode { automatic, local, cloud };

template <>
struct RawValues<CommandSpeechMode>
{
    static constexpr std::array cases{
        std::pair{CommandSpeechMode::automatic, u"automatic"},
        std::pair{CommandSpeechMode::local, u"local"},
        std::pair{CommandSpeechMode::cloud, u"cloud"},
    };
};

} // namespace zindle
