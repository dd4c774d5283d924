/*
 * Feeds every key event through handle(), which settles selection commands, a captured Space and
 * Escape itself, then offers the event to the command shortcut and, if that leaves it undecided,
 * to the dictation shortcut. Either one opens a gesture with press(), whose timer turns a lasting
 * hold into a recording; release() ends it as a recording or a tap, and cancelGesture() drops it.
 * The handlers return true to pass an event on and false to swallow it. Because a key-up can get
 * lost, a repeating health check compares the tracked state with the physical keys.
 */
#include "Input/HotkeyController.h"

using namespace std::chrono_literals;

namespace zindle {
namespace {

constexpr Clock::Duration holdDelay = 200ms;
// Measured from release to release and exclusive: taps released at 1000 and 1419 ms pair up, at
// 1000 and 1420 ms they do not.
constexpr Clock::Duration doubleTapWindow = 420ms;
constexpr Clock::Duration healthInterval = 350ms;

namespace Flag = ModifierFlags;

// Drops the bits outside the mask, so that a chord can be compared with ==; a stray bit would make
// the match fail.
std::uint64_t modifiersOf(std::uint64_t flags)
{
    return flags & Flag::mask;
}

// An empty result means the shortcut consists of modifiers alone, so there is no Space to grab or
// capture.
std::optional<std::uint64_t> spaceChordOf(DictationShortcut shortcut)
{
    switch (shortcut) {
    case DictationShortcut::optionSpace:
        return Flag::option;
    case DictationShortcut::controlOptionSpace:
        return Flag::control | Flag::option;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint64_t> spaceChordOf(DeviceActionShortcut shortcut)
{
    switch (shortcut) {
    case DeviceActionShortcut::controlShiftSpace:
        return Flag::control | Flag::shift;
    case DeviceActionShortcut::commandShiftSpace:
        return Flag::command | Flag::shift;
    default:
        return std::nullopt;
    }
}

std::uint64_t modifiersOf(DeviceActionShortcut shortcut)
{
    if (shortcut == DeviceActionShortcut::rightOptionShift)
        return Flag::option | Flag::shift;
    return spaceChordOf(shortcut).value_or(0);
}

// The dictation shortcut as a chord; Alt and Right Ctrl alone have no key.
KeyChord dictationChordOf(DictationShortcut shortcut)
{
    if (auto modifiers = spaceChordOf(shortcut))
        return {KeyCodes::space, *modifiers};
    return {0, shortcut == DictationShortcut::fn ? Flag::function : Flag::option};
}

} // namespace

HotkeyController::HotkeyController(KeyboardTap& tap, KeyIsDown keyIsDown) : tap_(tap), keyIsDown_(std::move(keyIsDown))
{
    // The default query holds the tap by reference, as the controller does, so the tap must
    // outlive both.
    if (!keyIsDown_)
        keyIsDown_ = [&tap](std::int64_t key) { return tap.isKeyDown(key); };
}

HotkeyController::~HotkeyController()
{
    // The end of the controller tells nobody of the gesture it drops: whoever listened may have gone before it.
    onCancel = nullptr;
    stop();
}

bool HotkeyController::start()
{
    // Stopping first lets checkHealth() use this as a restart; a recording in progress is then
    // dropped and reported through onCancel.
    stop();
    updateSwallowable();
    installed_ = tap_.start([this](const KeyEvent& event) { return handle(event); });
    // A failed installation schedules no health check, so the next attempt takes another call of
    // start().
    if (!installed_) {
        if (onHealthChange)
            onHealthChange(false);
        return false;
    }
    scheduleHealthCheck();
    const bool healthy = tap_.isHealthy() && tap_.isBound();
    if (onHealthChange)
        onHealthChange(healthy);
    return healthy;
}

void HotkeyController::stop()
{
    if (healthTimer_)
        Clock::current().cancel(*std::exchange(healthTimer_, std::nullopt));
    if (installed_)
        tap_.stop();
    installed_ = false;
    cancelGesture();
    keysDown_.clear();
    consumedCommands_.clear();
    optionBlocked_ = false;
    spaceCaptured_ = false;
}

bool HotkeyController::canHold(DictationShortcut shortcut) const
{
    return tap_.canHold(dictationChordOf(shortcut));
}

void HotkeyController::setShortcut(DictationShortcut shortcut)
{
    // Setting the same shortcut again must not drop the gesture in progress.
    if (shortcut == shortcut_)
        return;
    shortcut_ = shortcut;
    cancelGesture();
    optionBlocked_ = false;
    updateSwallowable();
}

void HotkeyController::setActionShortcut(DeviceActionShortcut shortcut)
{
    if (shortcut == actionShortcut_)
        return;
    actionShortcut_ = shortcut;
    cancelGesture();
    updateSwallowable();
}

// The back end can only swallow chords it grabbed beforehand: the selection commands and the Space chords of the
// two shortcuts. Alt alone and Escape are never grabbed, so they always reach the focused app.
void HotkeyController::updateSwallowable()
{
    std::vector<KeyChord> chords{{KeyCodes::digit1, Flag::option}, {KeyCodes::digit2, Flag::option},
        {KeyCodes::digit3, Flag::option}, {KeyCodes::letterO, Flag::option}};
    if (auto modifiers = spaceChordOf(shortcut_))
        chords.push_back({KeyCodes::space, *modifiers});
    if (auto modifiers = spaceChordOf(actionShortcut_))
        chords.push_back({KeyCodes::space, *modifiers});
    tap_.setSwallowable(std::move(chords));
    tap_.setShortcuts({dictationChordOf(shortcut_)});
}

// Empty when the key is no command or nobody listens, false when the listener declined; handle()
// lets the key through in both cases.
std::optional<bool> HotkeyController::offerSelectionCommand(std::int64_t key) const
{
    switch (key) {
    case KeyCodes::digit1:
    case KeyCodes::digit2:
    case KeyCodes::digit3:
        // The index relies on consecutive codes for the three digits: digit2 gives 1.
        return onTransform ? std::optional(onTransform(int(key - KeyCodes::digit1))) : std::nullopt;
    case KeyCodes::letterO:
        return onReview ? std::optional(onReview()) : std::nullopt;
    default:
        return std::nullopt;
    }
}

bool HotkeyController::handle(const KeyEvent& event)
{
    using Type = KeyEvent::Type;
    // Key-ups may not be seen from here on, so the tracked keys are forgotten. The Alt block stays
    // until Alt is seen up, which keeps an Alt that is still down from starting a dictation.
    if (event.type == Type::tapDisabled) {
        cancelGesture();
        optionBlocked_ = true;
        keysDown_.clear();
        consumedCommands_.clear();
        spaceCaptured_ = false;
        return true;
    }

    const std::int64_t key = event.key;
    const bool isSpace = key == KeyCodes::space;
    bool isKeyDown = false;
    switch (event.type) {
    case Type::modifiersChanged:
        // Both Alt and Shift must be up. After Escape during Alt+Shift, lifting and pressing Shift
        // alone does not start another command.
        if (!(event.flags & (Flag::option | Flag::shift)))
            rightCommandBlocked_ = false;
        break;
    case Type::keyUp:
        // The key-down was swallowed, so its key-up is too, and the focused app sees neither half.
        if (consumedCommands_.erase(key)) {
            keysDown_.erase(key);
            return false;
        }
        keysDown_.erase(key);
        // The capture outlives the gesture: if a modifier came up first, held_ is already false
        // and the Space key-up is only swallowed.
        if (spaceCaptured_ && isSpace) {
            spaceCaptured_ = false;
            if (held_)
                release();
            return false;
        }
        break;
    case Type::keyDown:
        // Alt must be the only modifier, so Alt+Shift+1 is no selection command, and none is
        // offered during a recording.
        if (!recording_ && modifiersOf(event.flags) == Flag::option) {
            // Auto-repeat of a command already carried out is swallowed without running it again.
            if (consumedCommands_.contains(key))
                return false;
            if (offerSelectionCommand(key).value_or(false)) {
                // Alt went down before the digit or letter and may have a hold pending; without
                // this, dictation would begin 200 ms after Alt although the user meant the
                // command.
                cancelGesture();
                optionBlocked_ = true;
                consumedCommands_.insert(key);
                return false;
            }
        }
        keysDown_.insert(key);
        isKeyDown = true;
        break;
    case Type::mouseDown:
    case Type::tapDisabled:
        break;
    }

    if (spaceCaptured_ && isSpace) {
        if (isKeyDown)
            return false;
    } else if (isKeyDown && key == KeyCodes::escape) {
        // Read before cancelGesture(), which itself reports onCancel for a recording. The call
        // below covers the other case, so one Escape reports once.
        const bool wasRecording = recording_;
        cancelGesture();
        optionBlocked_ = true;
        rightCommandBlocked_ = true;
        if (!wasRecording && onCancel)
            onCancel();
        return true;
    }

    bool decided = false;
    const bool pass = handleCommandShortcut(event, isKeyDown, decided);
    if (decided)
        return pass;
    return handleDictationShortcut(event, isKeyDown);
}

// Sets `decided` at once and takes it back only at the end, so every early return claims the
// event. A held command gesture claims all that reaches it, which keeps the dictation shortcut out
// of it.
bool HotkeyController::handleCommandShortcut(const KeyEvent& event, bool isKeyDown, bool& decided)
{
    using Type = KeyEvent::Type;
    const std::uint64_t modifiers = modifiersOf(event.flags);
    decided = true;
    if (actionGesture_ && held_) {
        // Alt+Shift used for typing or clicking never becomes a command.
        if (actionShortcut_ == DeviceActionShortcut::rightOptionShift && !recording_ &&
            (isKeyDown || event.type == Type::mouseDown)) {
            cancelGesture();
            rightCommandBlocked_ = true;
            return true;
        }
        // Any departure from the exact modifiers ends the gesture, an added Ctrl as well as a
        // lifted Shift. The block then stops Alt+Shift from starting anew when that Ctrl comes up.
        if (event.type == Type::modifiersChanged && modifiers != modifiersOf(actionShortcut_)) {
            release();
            rightCommandBlocked_ = true;
        }
        return true;
    }

    if (actionShortcut_ == DeviceActionShortcut::rightOptionShift) {
        if (event.type == Type::modifiersChanged && actionIsDown(event.flags) && !recording_ && !rightCommandBlocked_) {
            // Pruned first, so that a key whose key-up was lost does not count as typing and block
            // the command.
            pruneKeysDown();
            if (!keysDown_.empty()) {
                rightCommandBlocked_ = true;
            } else {
                // The Alt of Alt+Shift may already have begun a dictation hold. With Alt at 0 ms
                // and Shift at 100 ms, that hold is dropped and the command's own delay runs out
                // at 300 ms.
                cancelGesture();
                optionBlocked_ = true;
                press(true);
            }
            return true;
        }
    } else if (auto chord = spaceChordOf(actionShortcut_)) {
        if (isKeyDown && event.key == KeyCodes::space && modifiers == *chord && !recording_) {
            // A repeat means Space was down before the modifiers completed the chord; that is
            // typing and goes through.
            if (event.isRepeat)
                return true;
            cancelGesture();
            optionBlocked_ = true;
            spaceCaptured_ = true;
            press(true);
            return false;
        }
    }
    decided = false;
    return true;
}

bool HotkeyController::handleDictationShortcut(const KeyEvent& event, bool isKeyDown)
{
    using Type = KeyEvent::Type;
    const std::uint64_t modifiers = modifiersOf(event.flags);
    switch (shortcut_) {
    case DictationShortcut::option: {
        const std::uint64_t others = Flag::shift | Flag::control | Flag::command | Flag::function;
        // Until recording begins, another key, a click or a further modifier makes Alt an ordinary
        // modifier: in Alt+Tab, Tab drops the pending hold. Typing without Alt also comes here and
        // clears the tap count, so two taps with a letter between them are no double tap. held_
        // must be read before cancelGesture() clears it.
        if (!recording_ && (isKeyDown || event.type == Type::mouseDown || (event.flags & others))) {
            if ((event.flags & Flag::option) || held_)
                optionBlocked_ = true;
            cancelGesture();
        }
        if (event.type == Type::modifiersChanged) {
            pruneKeysDown();
            // Lifting Alt is what ends the block, so each new press of Alt starts afresh.
            if (!(event.flags & Flag::option)) {
                if (held_)
                    release();
                optionBlocked_ = false;
            } else if ((event.key == KeyCodes::leftOption || event.key == KeyCodes::rightOption) && !held_ &&
                !optionBlocked_ && keysDown_.empty()) {
                // The right Alt key stays reserved for the command gesture.
                if (actionShortcut_ != DeviceActionShortcut::rightOptionShift ||
                    (event.key == KeyCodes::leftOption && !keyIsDown_(KeyCodes::rightOption)))
                    press(false);
            }
        }
        return true;
    }
    case DictationShortcut::fn:
        if (event.type == Type::modifiersChanged) {
            if (event.flags & Flag::function) {
                // Further modifier changes while the key is held must not restart the hold delay.
                if (!held_)
                    press(false);
            } else if (held_) {
                release();
            }
        }
        return true;
    case DictationShortcut::optionSpace:
    case DictationShortcut::controlOptionSpace: {
        // Both cases have a chord, so the optional is never empty here.
        const std::uint64_t chord = *spaceChordOf(shortcut_);
        if (isKeyDown && event.key == KeyCodes::space && modifiers == chord) {
            if (event.isRepeat)
                return true;
            spaceCaptured_ = true;
            if (!held_)
                press(false);
            return false;
        }
        // Only the modifiers are watched here; when Space comes up first, handle() has already
        // released the gesture.
        if (event.type == Type::modifiersChanged && held_ && modifiers != chord)
            release();
        return true;
    }
    }
    return true;
}

// Opens a gesture whose kind is still undecided: release() before the timer fires makes it a tap,
// afterwards the end of a recording.
void HotkeyController::press(bool action)
{
    held_ = true;
    actionGesture_ = action;
    // Qt and Firefox open their menu bar when a lone Alt is released; any other key in between stops that.
    if (!action && shortcut_ == DictationShortcut::option)
        tap_.tapNeutralKey();
    cancelPendingHold();
    pendingHold_ = Clock::current().schedule(holdDelay, [this] {
        // The timer has fired, so its id is spent and must not be cancelled later.
        pendingHold_.reset();
        holdDecided();
    });
}

void HotkeyController::holdDecided()
{
    if (!held_)
        return;
    // Set before the callback, so that a listener asking isRecording() or calling cancelGesture()
    // meets the new state.
    recording_ = true;
    forgetTaps();
    if (actionGesture_) {
        if (onActionDown)
            onActionDown();
    } else if (onDown) {
        onDown();
    }
}

void HotkeyController::release()
{
    held_ = false;
    cancelPendingHold();
    if (recording_) {
        recording_ = false;
        if (onUp)
            onUp();
        return;
    }
    if (actionGesture_) {
        forgetTaps(); // a short command tap never counts
        return;
    }
    const Clock::TimePoint now = Clock::current().now();
    // Releases at 1000 and 1300 ms count 1 and 2 and cycle the tone; a second release at 1500 ms
    // would count as 1 again. The count is cleared after a cycle, so a third quick tap starts a
    // new pair.
    tapCount_ = lastTap_ && now - *lastTap_ < doubleTapWindow ? tapCount_ + 1 : 1;
    lastTap_ = now;
    if (tapCount_ >= 2) {
        forgetTaps();
        if (onToneCycle)
            onToneCycle();
    }
}

// Clears the state before reporting, so the listener finds the controller idle. It never calls
// onUp, which is kept for recordings that end normally.
void HotkeyController::cancelGesture()
{
    const bool wasRecording = recording_;
    held_ = false;
    recording_ = false;
    cancelPendingHold();
    forgetTaps();
    if (wasRecording && onCancel)
        onCancel();
}

void HotkeyController::cancelPendingHold()
{
    if (pendingHold_)
        Clock::current().cancel(*std::exchange(pendingHold_, std::nullopt));
}

void HotkeyController::forgetTaps()
{
    lastTap_.reset();
    tapCount_ = 0;
}

void HotkeyController::scheduleHealthCheck()
{
    healthTimer_ = Clock::current().schedule(healthInterval, [this] {
        healthTimer_.reset();
        checkHealth();
    });
}

// Each check is a single timer that schedules its successor, except where start() takes over,
// since that schedules its own.
void HotkeyController::checkHealth()
{
    if (!installed_) {
        if (onHealthChange)
            onHealthChange(false);
        return;
    }
    if (!tap_.isHealthy()) {
        // A lost connection or a broken grab: build the tap anew, which reports its own health.
        start();
        return;
    }
    // The keys are read only while a gesture or a key that the shortcut took waits for its key-up: at rest there is
    // nothing to repair, and nothing is asked of the keyboard.
    if (awaitsKeyUp())
        reconcilePhysicalState(tap_.currentFlags());
    // Scheduled before the callback, so that a listener calling stop() also cancels this next
    // check.
    scheduleHealthCheck();
    if (onHealthChange)
        onHealthChange(tap_.isBound());
}

// Covers the same state that reconcilePhysicalState() can clear; a new flag that waits for a
// key-up belongs in both.
bool HotkeyController::awaitsKeyUp() const
{
    return held_ || optionBlocked_ || rightCommandBlocked_ || spaceCaptured_ || !keysDown_.empty() ||
        !consumedCommands_.empty();
}

// Repairs a gesture whose key-up went elsewhere.
void HotkeyController::reconcilePhysicalState(std::uint64_t flags)
{
    pruneKeysDown();
    std::erase_if(consumedCommands_, [this](std::int64_t key) { return !keyIsDown_(key); });
    const bool stillDown = actionGesture_ ? actionIsDown(flags) : dictationIsDown(flags);
    if (held_ && !stillDown) {
        // A recording whose key-up was lost still ends through onUp, so what was spoken is not
        // cancelled. A shorter hold is dropped without counting as a tap.
        const bool wasRecording = recording_;
        held_ = false;
        recording_ = false;
        cancelPendingHold();
        forgetTaps();
        if (wasRecording && onUp)
            onUp();
    }
    if (!(flags & Flag::option)) {
        optionBlocked_ = false;
        if (!(flags & Flag::shift))
            rightCommandBlocked_ = false;
    }
    if (!keyIsDown_(KeyCodes::space))
        spaceCaptured_ = false;
}

bool HotkeyController::actionIsDown(std::uint64_t flags) const
{
    const std::uint64_t modifiers = modifiersOf(flags);
    switch (actionShortcut_) {
    case DeviceActionShortcut::rightOptionShift:
        return modifiers == (Flag::option | Flag::shift);
    case DeviceActionShortcut::controlShiftSpace:
    case DeviceActionShortcut::commandShiftSpace:
        return modifiers == modifiersOf(actionShortcut_) && keyIsDown_(KeyCodes::space);
    case DeviceActionShortcut::disabled:
        return false;
    }
    return false;
}

// Asks only for the shortcut's own keys and tolerates further modifiers, whereas actionIsDown()
// wants an exact match.
bool HotkeyController::dictationIsDown(std::uint64_t flags) const
{
    switch (shortcut_) {
    case DictationShortcut::option:
        return flags & Flag::option;
    case DictationShortcut::optionSpace:
        return (flags & Flag::option) && keyIsDown_(KeyCodes::space);
    case DictationShortcut::controlOptionSpace:
        return (flags & Flag::option) && (flags & Flag::control) && keyIsDown_(KeyCodes::space);
    case DictationShortcut::fn:
        return flags & Flag::function;
    }
    return false;
}

// A key left in the set after a lost key-up would keep it from being empty, and Alt could then
// start no gesture.
void HotkeyController::pruneKeysDown()
{
    std::erase_if(keysDown_, [this](std::int64_t key) { return !keyIsDown_(key); });
}

} // namespace zindle
