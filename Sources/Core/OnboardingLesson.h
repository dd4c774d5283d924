#pragma once
// The practice lessons of the first-run flow, stored and sent by raw value; any other text names no lesson. Any
// thread.

#include "Core/RawValue.h"

namespace zindle {

enum class OnboardingLesson { email, correction, selection };

template <>
struct RawValues<OnboardingLesson>
{
    static constexpr std::array cases{
        std::pair{OnboardingLesson::email, u"email"},
        std::pair{OnboardingLesson::correction, u"correction"},
        std::pair{OnboardingLesson::selection, u"selection"},
    };
};

} // namespace zindle
