#pragma once
// Turns the session's keyboard into the app's gestures: the dictation shortcut held to dictate and double-tapped to
// cycle the tone, the command shortcut held to speak a command, Alt+1/2/3 and Alt+O for the selection's transforms,
// and Escape to cancel. It reports through callbacks, swallows only the keys of a gesture it owns and passes the
// rest on, so typing with Alt or Space keeps working. Knows nothing of X11: it reads a KeyboardTap.
//
// Main thread only: the tap's handler, the 0.2 s hold decision and the 0.35 s health check all run there, and so do
// the callbacks, synchronously inside them; callers defer lengthy work.

#include "Core/DeviceActionShortcut.h"
#include "Core/DictationShortcut.h"
#include "Platform/KeyboardTap.h"
#include "Support/Async/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace zindle {

class HotkeyController
{
public:
    // Whether a key is physically down; by default the tap's own answer.
    using KeyIsDown = std::function<bool(std::int64_t key)>;

    explicit HotkeyController(KeyboardTap& tap, KeyIsDown keyIsDown = {});
    ~HotkeyController();
    HotkeyController(const HotkeyController&) = delete;
    HotkeyController& operator=(const HotkeyController&) = delete;

    // (Re)installs the tap; true when it is installed and healthy.
    bool start();
    // Removes the tap and the health check, and forgets every gesture.
    void stop();

    DictationShortcut shortcut() const { return shortcut_; }
    // Whether this desktop reports the shortcut both going down and coming up.
    bool canHold(DictationShortcut shortcut) const;
    // A change drops the gesture in progress and lifts the Alt block.
    void setShortcut(DictationShortcut shortcut);
    DeviceActionShortcut actionShortcut() const { return actionShortcut_; }
    // A change drops the gesture in progress.
    void setActionShortcut(DeviceActionShortcut shortcut);

    std::function<void()> onActionDown; // the command shortcut has been held for 0.2 s
    std::function<void()> onDown; // the dictation shortcut has been held for 0.2 s
    std::function<void()> onUp; // a gesture that had begun recording was released
    std::function<void()> onCancel; // Escape, or a recording gesture dropped
    std::function<void()> onToneCycle; // the dictation shortcut was double-tapped
    std::function<bool(int index)> onTransform; // Alt+1/2/3 as 0/1/2; true when acted on
    std::function<bool()> onReview; // Alt+O; true when acted on
    // Healthy: the tap is installed and the desktop has confirmed the shortcut.
    std::function<void(bool healthy)> onHealthChange;

    bool isHeld() const { return held_; }
    bool isRecording() const { return recording_; }

    // Drops the gesture in progress; reports onCancel when it was recording.
    void cancelGesture();

private:
    bool handle(const KeyEvent& event);
    bool handleCommandShortcut(const KeyEvent& event, bool isKeyDown, bool& decided);
    bool handleDictationShortcut(const KeyEvent& event, bool isKeyDown);
    std::optional<bool> offerSelectionCommand(std::int64_t key) const;

    void press(bool action);
    void release();
    void holdDecided();
    void cancelPendingHold();
    void forgetTaps();

    void scheduleHealthCheck();
    void checkHealth();
    bool awaitsKeyUp() const;
    void reconcilePhysicalState(std::uint64_t flags);
    bool actionIsDown(std::uint64_t flags) const;
    bool dictationIsDown(std::uint64_t flags) const;
    void pruneKeysDown();
    void updateSwallowable();

    KeyboardTap& tap_;
    KeyIsDown keyIsDown_;
    DictationShortcut shortcut_ = DictationShortcut::option;
    DeviceActionShortcut actionShortcut_ = DeviceActionShortcut::rightOptionShift;

    bool installed_ = false;
    std::optional<Clock::TimerId> healthTimer_;
    std::optional<Clock::TimerId> pendingHold_;

    bool actionGesture_ = false;
    bool rightCommandBlocked_ = false;
    bool held_ = false;
    bool recording_ = false;
    std::optional<Clock::TimePoint> lastTap_; // none: no tap counts towards a double tap
    int tapCount_ = 0;
    bool optionBlocked_ = false;
    bool spaceCaptured_ = false;
    std::set<std::int64_t> consumedCommands_;
    std::set<std::int64_t> keysDown_;
};

} // namespace zindle
