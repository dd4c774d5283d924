#pragma once
// SessionLab: what the dictation session asks of the comparison lab's entry, whose recordings the shortcut starts
// and finishes while the lab's page is shown. Main thread only.

namespace zindle {

class ModelComparison;

class SessionLab
{
public:
    virtual ~SessionLab() = default;
    // The lab, made on first use; absent when the program gives none.
    virtual ModelComparison* comparison() = 0;
    // The lab if it was made; this never makes it.
    virtual ModelComparison* made() const = 0;
    // A comparison the page started is waiting for its focus check.
    virtual bool starting() const = 0;
    // Records one for the lab from the microphone.
    virtual void startRecording() = 0;
    // The shortcut that started a lab recording was let go: the lab finishes it, or never begins it.
    virtual void shortcutReleased() = 0;

protected:
    SessionLab() = default;
};

} // namespace zindle
