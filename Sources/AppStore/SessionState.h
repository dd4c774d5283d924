#pragma once
// SessionState: what the dictation session shows of itself, which it alone writes while a session runs: the phase,
// the status line, the hub's notice, the recording time, the tone that the double tap cycles, whether the session
// is a command's or runs hands-free, and its results (the last dictation, the recent ones and their latency lines).
// The status line is the app's one: the other capabilities write their sentences into it too. Main thread only.

#include "Core/Published.h"
#include "Core/SessionPhase.h"
#include "Core/Transcript.h"
#include "Core/WritingStyle.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zindle {

struct SessionState
{
    Published<SessionPhase> phase{SessionPhase::idle};
    Published<QString> message;
    Published<std::optional<QString>> overlayNotice;
    Published<double> elapsed{0};
    // The tone that double-tapping the shortcut cycles, which the store keeps in the settings.
    Published<DictationTone> dictationTone{DictationTone::normal};
    Published<bool> handsFreeRecording{false};
    Published<bool> sessionIsDeviceAction{false};
    Published<std::optional<Transcript>> lastTranscript;
    Published<std::vector<Transcript>> recentDictations;
    Published<QString> lastLatency;
    Published<QStringList> recentLatencies;
};

} // namespace zindle
