/*
 * Checks how raw key events turn into dictation, command, tone and selection gestures. A fake tap
 * feeds events to the controller and returns whether each one passes on to other programs, while
 * the controller's callbacks write their names into one list, so both the outcome and its order
 * can be compared. A gesture must be held for 200 ms before it starts, which the tests step
 * through with a manual clock. Any other use of the keys blocks the gesture until they are
 * released. A repeating check, stepped in 350 ms here, notices missed releases and a broken tap.
 */
#include "Input/HotkeyController.h"

#include "Doubles/FakeDesktop.h"
#include "Doubles/TestClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace zindle;
using zindle::testing::FakeKeyboardTap;
using zindle::testing::TestClock;

namespace {

namespace Flag = ModifierFlags;
constexpr std::int64_t letterA = KeyCodes::firstOther + 38;
constexpr std::int64_t shiftKey = KeyCodes::firstOther + 50;
constexpr std::int64_t superKey = KeyCodes::firstOther + 133;
constexpr std::int64_t rightControl = KeyCodes::firstOther + 105;

class HotkeyControllerTest : public ::testing::Test
{
protected:
    HotkeyControllerTest()
    {
        hotkey.onDown = [this] { calls.push_back("down"); };
        hotkey.onActionDown = [this] { calls.push_back("actionDown"); };
        hotkey.onUp = [this] { calls.push_back("up"); };
        hotkey.onCancel = [this] { calls.push_back("cancel"); };
        hotkey.onToneCycle = [this] { calls.push_back("tone"); };
        // The returned value tells the controller whether the command was used: with true the key
        // is swallowed, with false it passes on. The call is recorded either way.
        hotkey.onTransform = [this](int index) {
            calls.push_back("transform" + std::to_string(index));
            return acts;
        };
        hotkey.onReview = [this] {
            calls.push_back("review");
            return acts;
        };
        hotkey.onHealthChange = [this](bool healthy) { health.push_back(healthy); };
        EXPECT_TRUE(hotkey.start());
        // Drops whatever start reported, so that a test sees only the changes it causes.
        health.clear();
    }

    // Returns true when the event passes on and false when it is swallowed, as press and release
    // of the tap do. The extra flags are other modifiers held at the same time.
    bool altDown(std::int64_t key = KeyCodes::leftOption, std::uint64_t others = 0)
    {
        return tap.changeModifiers(key, Flag::option | others);
    }
    // The remaining flags are the modifiers still down after this release, such as the other Alt.
    bool altUp(std::int64_t key = KeyCodes::leftOption, std::uint64_t remaining = 0)
    {
        return tap.changeModifiers(key, remaining);
    }

    TestClock clock;
    // The controller holds on to the tap, so the tap is declared before it and outlives it.
    FakeKeyboardTap tap;
    std::vector<std::string> calls;
    std::vector<bool> health;
    bool acts = true;
    HotkeyController hotkey{tap};
};

using Calls = std::vector<std::string>;

TEST_F(HotkeyControllerTest, AltHeldRecordsAndReleaseEndsIt)
{
    EXPECT_TRUE(altDown());
    // One millisecond short of the 200 that turn a press into a hold.
    clock.advance(199ms);
    EXPECT_TRUE(calls.empty());
    clock.advance(1ms);
    EXPECT_EQ(calls, Calls{"down"});
    EXPECT_TRUE(hotkey.isRecording());
    // A letter typed during the recording passes and the recording goes on.
    EXPECT_TRUE(tap.press(letterA, Flag::option));
    EXPECT_TRUE(tap.release(letterA, Flag::option));
    EXPECT_TRUE(altUp());
    EXPECT_EQ(calls, (Calls{"down", "up"}));
    // The neutral key keeps a lone Alt from opening a menu bar.
    EXPECT_EQ(tap.neutralTaps, 1);
}

TEST_F(HotkeyControllerTest, DoubleTapCyclesTheToneOnlyWithinTheWindow)
{
    altDown();
    // Each press lasts 100 ms, under the 200 of a hold, so it counts as a tap and starts no
    // recording.
    clock.advance(100ms);
    altUp();
    // 300 ms between the taps is close enough, while the 421 ms further down is too long and gives
    // nothing at all.
    clock.advance(300ms);
    altDown();
    clock.advance(100ms);
    altUp();
    clock.advance(1s);
    EXPECT_EQ(calls, Calls{"tone"});

    calls.clear();
    altDown();
    clock.advance(100ms);
    altUp();
    clock.advance(421ms);
    altDown();
    clock.advance(100ms);
    altUp();
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyControllerTest, AltUsedForSomethingElseBlocksDictationUntilReleased)
{
    altDown();
    clock.advance(100ms);
    EXPECT_TRUE(tap.press(letterA, Flag::option));
    // The letter came after 100 ms and ended the gesture, so holding Alt on past 200 ms must not
    // start one.
    clock.advance(1s);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(tap.release(letterA, Flag::option));
    // Right Alt while left is still down starts nothing: the block holds until Alt is released.
    altDown(KeyCodes::rightOption);
    clock.advance(1s);
    EXPECT_TRUE(calls.empty());
    // The right key goes up while the left one is still down, so the Alt flag stays set and so
    // does the block.
    altUp(KeyCodes::rightOption, Flag::option);
    altUp();

    // Alt+Super: no gesture; releasing Alt lifts the block.
    tap.changeModifiers(superKey, Flag::command);
    altDown(KeyCodes::leftOption, Flag::command);
    clock.advance(1s);
    altUp(KeyCodes::leftOption, Flag::command);
    tap.changeModifiers(superKey, 0);
    // An ordinary hold works again, which shows that the block was lifted.
    altDown();
    clock.advance(200ms);
    EXPECT_EQ(calls, Calls{"down"});
}

TEST_F(HotkeyControllerTest, SelectionCommandsAreSwallowedOnlyWhenUsed)
{
    altDown();
    EXPECT_FALSE(tap.press(KeyCodes::digit2, Flag::option));
    // The third argument marks a key repeat. It is swallowed like the first press but does not run
    // the command again.
    EXPECT_FALSE(tap.press(KeyCodes::digit2, Flag::option, true));
    EXPECT_FALSE(tap.release(KeyCodes::digit2, Flag::option));
    // Using Alt for a command ends the hold, so no dictation follows even after a full second.
    clock.advance(1s);
    // Commands count from 0, so the digit 2 is command 1.
    EXPECT_EQ(calls, Calls{"transform1"});
    altUp();

    calls.clear();
    // The command now reports that it did nothing, so the key has to reach the program in front.
    acts = false;
    altDown();
    EXPECT_TRUE(tap.press(KeyCodes::letterO, Flag::option));
    EXPECT_TRUE(tap.release(KeyCodes::letterO, Flag::option));
    altUp();
    EXPECT_EQ(calls, Calls{"review"});

    // While recording, Alt+O is typing, not a review.
    calls.clear();
    acts = true;
    altDown();
    clock.advance(200ms);
    EXPECT_TRUE(tap.press(KeyCodes::letterO, Flag::option));
    EXPECT_EQ(calls, Calls{"down"});

    // The tap is told in advance which chords may be swallowed; these four are there with the
    // default shortcut.
    const std::vector<KeyChord> expected{{KeyCodes::digit1, Flag::option}, {KeyCodes::digit2, Flag::option},
        {KeyCodes::digit3, Flag::option}, {KeyCodes::letterO, Flag::option}};
    EXPECT_EQ(tap.swallowable, expected);
}

TEST_F(HotkeyControllerTest, EscapeCancelsExactlyOnceAndPasses)
{
    // Escape reports a cancel even with nothing recording, and still passes on to other programs.
    EXPECT_TRUE(tap.press(KeyCodes::escape));
    EXPECT_EQ(calls, Calls{"cancel"});
    tap.release(KeyCodes::escape);
    // Escape blocks Alt until the health check sees that Alt is up.
    clock.advance(350ms);

    calls.clear();
    altDown();
    clock.advance(200ms);
    EXPECT_TRUE(tap.press(KeyCodes::escape, Flag::option));
    EXPECT_EQ(calls, (Calls{"down", "cancel"}));
    EXPECT_FALSE(hotkey.isHeld());
    // The recording was already cancelled, so letting go of Alt must not add an "up".
    altUp();
    EXPECT_EQ(calls, (Calls{"down", "cancel"}));
}

TEST_F(HotkeyControllerTest, AltSpaceSwallowsSpaceAndItsRepeats)
{
    hotkey.setShortcut(DictationShortcut::optionSpace);
    // The space chord is added behind the selection commands when the shortcut asks for it.
    EXPECT_TRUE(tap.swallowable.back() == (KeyChord{KeyCodes::space, Flag::option}));
    altDown();
    clock.advance(1s);
    // With this shortcut Alt alone starts nothing, however long it is held.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(tap.press(KeyCodes::space, Flag::option));
    // Repeats are swallowed both before the hold is complete and during the recording; otherwise
    // spaces would be typed into the program in front.
    EXPECT_FALSE(tap.press(KeyCodes::space, Flag::option, true));
    clock.advance(200ms);
    EXPECT_FALSE(tap.press(KeyCodes::space, Flag::option, true));
    // Letting go of Space ends the recording although Alt is still down, and the release is
    // swallowed like its press.
    EXPECT_FALSE(tap.release(KeyCodes::space, Flag::option));
    EXPECT_EQ(calls, (Calls{"down", "up"}));
    altUp();

    // Space with Alt and Shift is typing.
    calls.clear();
    tap.changeModifiers(shiftKey, Flag::shift);
    altDown(KeyCodes::leftOption, Flag::shift);
    EXPECT_TRUE(tap.press(KeyCodes::space, Flag::option | Flag::shift));
    EXPECT_TRUE(tap.release(KeyCodes::space, Flag::option | Flag::shift));
    clock.advance(1s);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyControllerTest, RightControlIsTheFunctionShortcut)
{
    hotkey.setShortcut(DictationShortcut::fn);
    // The event for this key carries the function flag instead of the control flag.
    EXPECT_TRUE(tap.changeModifiers(rightControl, Flag::function));
    clock.advance(200ms);
    EXPECT_TRUE(tap.changeModifiers(rightControl, 0));
    EXPECT_EQ(calls, (Calls{"down", "up"}));
    // No Alt was used here, so no menu bar has to be kept shut.
    EXPECT_EQ(tap.neutralTaps, 0);
}

TEST_F(HotkeyControllerTest, RightAltShiftIsTheCommandGesture)
{
    // Left Alt then Shift within 0.2 s becomes a command, never a dictation.
    altDown();
    clock.advance(50ms);
    tap.changeModifiers(shiftKey, Flag::option | Flag::shift);
    // Shift came 50 ms after Alt, before a dictation could start, and the 200 ms hold is complete
    // after this step.
    clock.advance(200ms);
    EXPECT_EQ(calls, Calls{"actionDown"});
    // Lifting Shift alone is enough to end the command; the later release of Alt adds nothing.
    tap.changeModifiers(shiftKey, Flag::option);
    EXPECT_EQ(calls, (Calls{"actionDown", "up"}));
    altUp();

    // Right Alt alone never dictates.
    calls.clear();
    altDown(KeyCodes::rightOption);
    clock.advance(1s);
    altUp(KeyCodes::rightOption);
    EXPECT_TRUE(calls.empty());

    // Alt+Shift while a letter is down waits until both are released.
    tap.press(letterA);
    tap.changeModifiers(shiftKey, Flag::shift);
    altDown(KeyCodes::leftOption, Flag::shift);
    tap.release(letterA, Flag::option | Flag::shift);
    tap.changeModifiers(shiftKey, Flag::option);
    // Pressing Shift again does not help: Alt was never let go, so the gesture is still blocked
    // from the time the letter was down.
    tap.changeModifiers(shiftKey, Flag::option | Flag::shift);
    clock.advance(1s);
    EXPECT_TRUE(calls.empty());
    tap.changeModifiers(shiftKey, Flag::option);
    altUp();
    // Both keys have been up by now, so the same gesture, with Shift first this time, works.
    tap.changeModifiers(shiftKey, Flag::shift);
    altDown(KeyCodes::leftOption, Flag::shift);
    clock.advance(200ms);
    EXPECT_EQ(calls, Calls{"actionDown"});
}

TEST_F(HotkeyControllerTest, ShiftDuringADictationRecordingStartsNoCommand)
{
    altDown();
    // The dictation has been running for 50 ms when Shift comes, so Shift is ignored and the
    // release of Alt ends it as usual.
    clock.advance(250ms);
    tap.changeModifiers(shiftKey, Flag::option | Flag::shift);
    clock.advance(1s);
    tap.changeModifiers(shiftKey, Flag::option);
    altUp();
    EXPECT_EQ(calls, (Calls{"down", "up"}));
}

TEST_F(HotkeyControllerTest, ControlShiftSpaceCommandSwallowsSpace)
{
    hotkey.setActionShortcut(DeviceActionShortcut::controlShiftSpace);
    EXPECT_TRUE(tap.changeModifiers(KeyCodes::firstOther + 37, Flag::control));
    tap.changeModifiers(shiftKey, Flag::control | Flag::shift);
    // Space is swallowed from the first press, before it is known whether the hold will last 200
    // ms.
    EXPECT_FALSE(tap.press(KeyCodes::space, Flag::control | Flag::shift));
    clock.advance(200ms);
    EXPECT_FALSE(tap.release(KeyCodes::space, Flag::control | Flag::shift));
    EXPECT_EQ(calls, (Calls{"actionDown", "up"}));
}

TEST_F(HotkeyControllerTest, MouseClicksPassAndDropAnEarlyGesture)
{
    altDown();
    // A click with Alt held belongs to the program under the pointer: it passes, and the hold that
    // was building up is dropped.
    EXPECT_TRUE(tap.send({KeyEvent::Type::mouseDown, 0, Flag::option}));
    clock.advance(1s);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyControllerTest, ADisabledTapCancelsTheRecordingOnce)
{
    altDown();
    clock.advance(200ms);
    tap.send({KeyEvent::Type::tapDisabled});
    // Alt never comes up for the controller, so this second gives the repeating check a chance to
    // add a second ending; none may follow.
    clock.advance(1s);
    EXPECT_EQ(calls, (Calls{"down", "cancel"}));
}

TEST_F(HotkeyControllerTest, HealthCheckEndsARecordingWhoseReleaseWasMissed)
{
    altDown();
    clock.advance(200ms);
    // The release went elsewhere: the desktop reports Alt up, but the tap never saw it.
    tap.keysDown.clear();
    tap.flags = 0;
    clock.advance(350ms);
    // A missed release counts as an ordinary end and not as a cancel, so what was dictated is
    // kept.
    EXPECT_EQ(calls, (Calls{"down", "up"}));
    EXPECT_EQ(health, std::vector<bool>{true});
}

TEST_F(HotkeyControllerTest, AnUnhealthyTapIsBuiltAnewOrReportedDown)
{
    tap.healthy = false;
    clock.advance(350ms);
    // The check started the tap a second time, but it is still unhealthy, so it is reported down
    // once.
    EXPECT_EQ(tap.starts, 2);
    EXPECT_EQ(health, std::vector<bool>{false});
    tap.healthy = true;
    clock.advance(350ms);
    EXPECT_EQ(health, (std::vector<bool>{false, true}));

    // When the desktop refuses the new tap, nothing more is tried until start() is called again.
    tap.healthy = false;
    tap.refuse = true;
    clock.advance(350ms);
    EXPECT_EQ(health, (std::vector<bool>{false, true, false}));
    clock.advance(5s);
    EXPECT_EQ(health.size(), 3u);
    // No timer is left, so the repeating check itself has stopped and not merely gone quiet.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(HotkeyControllerTest, ChangingTheShortcutDropsTheGesture)
{
    altDown();
    clock.advance(200ms);
    // The change comes in the middle of a recording. That ends as a cancel, since its release
    // would be judged by a different shortcut.
    hotkey.setShortcut(DictationShortcut::controlOptionSpace);
    EXPECT_EQ(calls, (Calls{"down", "cancel"}));
    EXPECT_FALSE(hotkey.isHeld());
    hotkey.stop();
    // Stopping also ends the repeating check, so no timer can call the controller later.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

} // namespace
