#pragma once
// The phase of the current dictation, which the controller holds and the hub, the main window and onboarding show.
// It is never stored; its text is the case name, for the log. Any thread.

#include "Core/RawValue.h"

namespace zindle {

enum class SessionPhase { idle, preparing, recording, transcribing, cleaning, complete, recovery, failed };

template <>
struct RawValues<SessionPhase>
{
    static constexpr std::array cases{
        std::pair{SessionPhase::idle, u"idle"},
        std::pair{SessionPhase::preparing, u"preparing"},
        std::pair{SessionPhase::recording, u"recording"},
        std::pair{SessionPhase::transcribing, u"transcribing"},
        std::pair{SessionPhase::cleaning, u"cleaning"},
        std::pair{SessionPhase::complete, u"complete"},
        std::pair{SessionPhase::recovery, u"recovery"},
        std::pair{SessionPhase::failed, u"failed"},
    };
};

// Preparing, recording, transcribing or cleaning: a session runs, and notes, projects, transforms and keyring
// requests wait.
constexpr bool isActive(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

} // namespace zindle
