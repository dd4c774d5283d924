#pragma once
// Where speech recognition and cleanup run by default: on this computer or through cloud services. Stored as its
// raw value in the setting "mode" and in every note. Any thread.

#include "Core/RawValue.h"

namespace zindle {

enum class ProcessingMode { local, api };

template <>
struct RawValues<ProcessingMode>
{
    static constexpr std::array cases{
        std::pair{ProcessingMode::local, u"local"},
        std::pair{ProcessingMode::api, u"api"},
    };
};

} // namespace zindle
