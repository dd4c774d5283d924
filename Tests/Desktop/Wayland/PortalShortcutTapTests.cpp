/*
 * Runs PortalShortcutTap against a live desktop session: InjectedKeys presses keys in the
 * compositor, the desktop reports the shortcut, and the tests compare the KeyEvents the tap makes
 * of it. Reports arrive asynchronously, so each step waits in runUntil for its effect before the
 * next relies on it. The naming test checks pure conversions and presses nothing. The
 * WithoutPortal test expects start to fail where the key tests need it to succeed, so they cannot
 * pass in the same session.
 */
#include "Input/HotkeyController.h"
#include "Linux/Wayland/PortalShortcutTap.h"

#include "Doubles/RunLoop.h"
#include "InjectedKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QKeyCombination>

#include <gtest/gtest.h>

#include <vector>

using namespace zindle;
using namespace zindle::testing;

namespace {

using Type = KeyEvent::Type;

// The parts of a KeyEvent the tests check; the defaulted comparison covers all four, so a wrong
// repeat flag fails as a wrong key does.
struct Seen
{
    Type type;
    std::int64_t key;
    std::uint64_t flags;
    bool isRepeat;
    bool operator==(const Seen&) const = default;
};

// A tap whose shortcuts the desktop has taken, recording what it reports.
struct RecordingTap
{
    // ASSERT macros cannot be used in a constructor, so the outcome is left in opened for the test
    // to assert. When start refuses, the wait for a session is skipped.
    explicit RecordingTap(std::vector<KeyChord> shortcuts)
    {
        tap.setShortcuts(std::move(shortcuts));
        // The handler captures this, so the object must stay where it was built while the tap can
        // call it.
        started = tap.start([this](const KeyEvent& event) {
            seen.push_back({event.type, event.key, event.flags, event.isRepeat});
            return true;
        });
        opened = started && runUntil([this] { return tap.hasSession(); });
    }

    PortalShortcutTap tap;
    std::vector<Seen> seen;
    bool started = false;
    bool opened = false;
};

const KeyChord altSpace{KeyCodes::space, ModifierFlags::option};
// Key 0 stands for no key: the chord is the modifier alone.
const KeyChord loneAlt{0, ModifierFlags::option};

TEST(PortalShortcutTap, aHeldChordReadsAsTheKeysOfAKeyboardAndItsRepeats)
{
    InjectedKeys keys;
    ASSERT_EQ(keys.failure(), QString());
    RecordingTap recording({altSpace});
    ASSERT_TRUE(recording.opened);

    keys.down(Evdev::leftAlt);
    keys.down(Evdev::space);
    // The desktop repeats a held chord's activation; each repeat is the key's repeat, never a second press.
    ASSERT_TRUE(runUntil([&] { return recording.seen.size() >= 4; }));
    keys.up(Evdev::space);
    keys.up(Evdev::leftAlt);
    // The first event has this type too, but with at least four in, the last one is a key press
    // until the release is reported.
    ASSERT_TRUE(runUntil([&] { return recording.seen.back().type == Type::modifiersChanged; }));

    const auto& seen = recording.seen;
    const auto option = ModifierFlags::option;
    EXPECT_EQ(seen.front(), (Seen{Type::modifiersChanged, KeyCodes::leftOption, option, false}));
    EXPECT_EQ(seen[1], (Seen{Type::keyDown, KeyCodes::space, option, false}));
    // Skips the two events at each end. With six events, only indexes 2 and 3 are checked as
    // repeats.
    for (std::size_t index = 2; index + 2 < seen.size(); ++index)
        EXPECT_EQ(seen[index], (Seen{Type::keyDown, KeyCodes::space, option, true}));
    EXPECT_EQ(seen[seen.size() - 2], (Seen{Type::keyUp, KeyCodes::space, option, false}));
    EXPECT_EQ(seen.back(), (Seen{Type::modifiersChanged, KeyCodes::leftOption, 0, false}));
    EXPECT_EQ(recording.tap.currentFlags(), 0u);
}

// A lone modifier's binding, as the desktop stores it, does not read back: each start registers it anew.
TEST(PortalShortcutTap, aLoneAltStillDictatesAtTheNextStart)
{
    InjectedKeys keys;
    ASSERT_EQ(keys.failure(), QString());
    // Each round builds a new tap and controller, so the second meets whatever binding the first
    // left with the desktop.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        PortalShortcutTap tap;
        HotkeyController controller(tap);
        int downs = 0;
        int ups = 0;
        controller.onDown = [&] { ++downs; };
        controller.onUp = [&] { ++ups; };
        controller.setShortcut(DictationShortcut::option);
        ASSERT_TRUE(controller.start());
        ASSERT_TRUE(runUntil([&] { return tap.hasSession(); }));

        keys.down(Evdev::leftAlt);
        ASSERT_TRUE(runUntil([&] { return downs == 1; }));
        keys.up(Evdev::leftAlt);
        ASSERT_TRUE(runUntil([&] { return ups == 1; }));
        controller.stop();
    }
}

// Whether the desktop's shortcut service holds the key for our component, so that no other app may have it.
bool desktopHoldsKey(int qtKey)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
            QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("isGlobalShortcutAvailable"));
    // Asks in the name of a different component, to which a key held for ours is not available.
    call << qtKey << QStringLiteral("another-app");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    // An error reply counts as not held. An available key answers true and so gives false here.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toBool();
}

// A new set of chords takes the place of the old one: the old chord is no longer ours, not even held for us.
TEST(PortalShortcutTap, aChangedSetLetsGoOfTheEarlierChords)
{
    InjectedKeys keys;
    ASSERT_EQ(keys.failure(), QString());
    const KeyChord controlAltSpace{KeyCodes::space, ModifierFlags::control | ModifierFlags::option};
    // One int holds key and modifiers: Alt is 0x08000000 and Space 0x20, which gives 0x08000020.
    const int altSpaceKey = QKeyCombination(Qt::AltModifier, Qt::Key_Space).toCombined();
    RecordingTap recording({altSpace});
    ASSERT_TRUE(recording.opened);
    // Seeing the key held first gives the later wait for its release a meaning; before binding, it
    // would be not held anyway.
    ASSERT_TRUE(runUntil([&] { return desktopHoldsKey(altSpaceKey); }));

    recording.tap.setShortcuts({controlAltSpace});
    ASSERT_TRUE(runUntil([&] { return recording.tap.hasSession() && !desktopHoldsKey(altSpaceKey); }));
    // The old chord is pressed and released in full before the new one. Were it still bound, its
    // events would come first and shift the indexes checked below.
    keys.down(Evdev::leftAlt);
    keys.down(Evdev::space);
    keys.up(Evdev::space);
    keys.up(Evdev::leftAlt);
    keys.down(Evdev::leftControl);
    keys.down(Evdev::leftAlt);
    keys.down(Evdev::space);
    keys.up(Evdev::space);
    keys.up(Evdev::leftAlt);
    keys.up(Evdev::leftControl);
    // One short press makes four events: modifiers on, key down, key up, modifiers off.
    ASSERT_TRUE(runUntil([&] { return recording.seen.size() >= 4; }));
    // Only the new chord was reported: down and up, with Control and Alt held.
    const auto flags = ModifierFlags::control | ModifierFlags::option;
    EXPECT_EQ(recording.seen[1], (Seen{Type::keyDown, KeyCodes::space, flags, false}));
    EXPECT_EQ(recording.seen[2], (Seen{Type::keyUp, KeyCodes::space, flags, false}));
    EXPECT_EQ(recording.seen.size(), 4u);
}

TEST(PortalShortcutTap, namesEachChordAsTheDesktopDoes)
{
    const QString suffix = QStringLiteral("7");
    // Modifiers come out in a fixed order, whatever their order in the flags: command with shift
    // gives SHIFT+LOGO. The suffix enters only the ids of lone modifiers, so Alt alone is alt_l-7
    // while Alt + Space stays alt-space. Escape without a modifier and Shift alone have neither
    // trigger nor id, shown by empty strings.
    const struct
    {
        KeyChord chord;
        const char* trigger;
        const char* id;
    } cases[] = {
        {altSpace, "ALT+SPACE", "alt-space"},
        {{KeyCodes::space, ModifierFlags::control | ModifierFlags::option}, "CTRL+ALT+SPACE", "ctrl-alt-space"},
        {{KeyCodes::digit1, ModifierFlags::option}, "ALT+1", "alt-1"},
        {{KeyCodes::letterO, ModifierFlags::option}, "ALT+O", "alt-o"},
        {{KeyCodes::space, ModifierFlags::command | ModifierFlags::shift}, "SHIFT+LOGO+SPACE", "shift-logo-space"},
        {loneAlt, "Alt_L", "alt_l-7"},
        {{0, ModifierFlags::function}, "Control_R", "control_r-7"},
        {{KeyCodes::escape, 0}, "", ""},
        {{0, ModifierFlags::shift}, "", ""},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(PortalShortcutTap::triggerOf(item.chord), QString::fromLatin1(item.trigger));
        EXPECT_EQ(PortalShortcutTap::idOf(item.chord, suffix), QString::fromLatin1(item.id));
    }
}

// Needs a session without the global shortcuts portal. The failure must show in start's own
// result, with the reason readable right after it and no waiting.
TEST(WithoutPortal, theTapSaysWhatTheDesktopLacks)
{
    PortalShortcutTap tap;
    EXPECT_FALSE(tap.start([](const KeyEvent&) { return true; }));
    EXPECT_FALSE(tap.isHealthy());
    EXPECT_TRUE(tap.unavailableReason().contains(QStringLiteral("portal for global shortcuts")));
}

} // namespace
