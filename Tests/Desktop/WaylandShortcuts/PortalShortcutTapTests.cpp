// The shortcut tap on each Wayland desktop that CI starts (KWin 5.27, Plasma 6, GNOME 48): what the desktop binds,
// how a held chord reads, that it ends when the keys go up even where the desktop does not say so, and that it comes
// back after the portal's service is restarted.

#include "Input/HotkeyController.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/Wayland/PortalShortcutTap.h"

#include "CompositorKeys.h"
#include "Doubles/RunLoop.h"
#include "InjectedKeys.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QKeyCombination>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

using Type = KeyEvent::Type;

// Far above what binding takes even on a loaded machine.
constexpr auto patience = 60s;

struct Seen
{
    Type type;
    std::int64_t key;
    std::uint64_t flags;
    bool isRepeat;
    qint64 at; // ms since the recording began
    bool operator==(const Seen& other) const
    {
        return type == other.type && key == other.key && flags == other.flags && isRepeat == other.isRepeat;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << int(seen.type) << "/" << seen.key << "/" << seen.flags << (seen.isRepeat ? " repeat" : "");
}

const KeyChord altSpace{KeyCodes::space, ModifierFlags::option};
const KeyChord controlAltSpace{KeyCodes::space, ModifierFlags::control | ModifierFlags::option};
const KeyChord loneAlt{0, ModifierFlags::option};
constexpr int leftShift = 42;

class ShortcutTap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installDesktopEntry();
        ASSERT_EQ(keys.failure(), QString());
        clock.start();
    }

    // Starts the tap with `shortcuts` and waits until the desktop has bound them.
    void bind(std::vector<KeyChord> shortcuts)
    {
        tap.setShortcuts(std::move(shortcuts));
        ASSERT_TRUE(tap.start([this](const KeyEvent& event) {
            seen.push_back({event.type, event.key, event.flags, event.isRepeat, clock.elapsed()});
            return true;
        }));
        ASSERT_TRUE(awaitBound(tap, accessibility, patience)) << tap.waitingReason().toStdString();
    }

    void pressChord()
    {
        keys.down(Evdev::leftControl);
        keys.down(Evdev::leftAlt);
        keys.down(Evdev::space);
    }

    bool released() const
    {
        return !seen.empty() && seen.back().type == Type::modifiersChanged && seen.back().flags == 0;
    }

    AtSpiAccessibility accessibility;
    CompositorKeys keys;
    PortalShortcutTap tap;
    std::vector<Seen> seen;
    QElapsedTimer clock;
};

TEST_F(ShortcutTap, aHeldChordReadsAsTheKeysOfAKeyboardAndItsRepeats)
{
    bind({controlAltSpace});
    pressChord();
    // The desktop repeats a held chord's activation; each repeat is the key's repeat, never a second press.
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 4; }, patience));
    keys.up(Evdev::space);
    keys.up(Evdev::leftAlt);
    keys.up(Evdev::leftControl);
    ASSERT_TRUE(runUntil([&] { return released(); }, patience));

    const auto flags = ModifierFlags::control | ModifierFlags::option;
    EXPECT_EQ(seen.front(), (Seen{Type::modifiersChanged, KeyCodes::leftOption, flags, false, 0}));
    EXPECT_EQ(seen[1], (Seen{Type::keyDown, KeyCodes::space, flags, false, 0}));
    for (std::size_t index = 2; index + 2 < seen.size(); ++index)
        EXPECT_EQ(seen[index], (Seen{Type::keyDown, KeyCodes::space, flags, true, 0}));
    EXPECT_EQ(seen[seen.size() - 2], (Seen{Type::keyUp, KeyCodes::space, flags, false, 0}));
    EXPECT_EQ(tap.currentFlags(), 0u);
}

// GNOME reports no release when a modifier goes up before the key: the hold must still end, a moment after the
// keys, whether the chord was held past the desktop's repeat delay or not.
TEST_F(ShortcutTap, aChordWhoseModifierGoesUpFirstStillEnds)
{
    bind({controlAltSpace});
    for (const int heldMs : {1200, 250}) {
        SCOPED_TRACE(heldMs);
        seen.clear();
        pressChord();
        ASSERT_TRUE(runUntil([&] { return seen.size() >= 2; }, patience));
        QElapsedTimer held;
        held.start();
        runUntil([&] { return held.elapsed() >= heldMs; }, std::chrono::milliseconds(heldMs));
        keys.up(Evdev::leftControl);
        const qint64 up = clock.elapsed();
        // The other keys stay down a while, as a person's hand lets go of them.
        EXPECT_TRUE(runUntil([&] { return released(); }, 1500ms)) << "still held after Ctrl went up";
        keys.up(Evdev::leftAlt);
        keys.up(Evdev::space);
        ASSERT_TRUE(runUntil([&] { return released(); }, patience));
        const qint64 ended = seen.back().at;
        std::printf("%s: a hold of %d ms ended %lld ms after Ctrl went up\n", sessionName(), heldMs,
            static_cast<long long>(ended - up));
        // Past the repeat delay, the repeats stop with the keys; before it, the hold ends when the first repeat
        // would have come.
        EXPECT_LT(ended - up, heldMs > 1000 ? 400 : 1100);
        EXPECT_EQ(
            seen[1], (Seen{Type::keyDown, KeyCodes::space, ModifierFlags::control | ModifierFlags::option, false, 0}));
        runUntil([] { return false; }, 300ms);
    }
}

// Plasma 6 reports a lone modifier only when it goes up, GNOME never; both keep Alt + Space for themselves.
TEST_F(ShortcutTap, offersToHoldOnlyWhatTheDesktopReportsHeld)
{
    const bool anyChord = sessionDesktop() == SessionDesktop::plasma5;
    EXPECT_EQ(tap.canHold(loneAlt), anyChord);
    EXPECT_EQ(tap.canHold({0, ModifierFlags::function}), anyChord);
    EXPECT_EQ(tap.canHold(altSpace), anyChord);
    EXPECT_TRUE(tap.canHold(controlAltSpace));

    HotkeyController controller(tap);
    EXPECT_EQ(controller.canHold(DictationShortcut::option), anyChord);
    EXPECT_TRUE(controller.canHold(DictationShortcut::controlOptionSpace));
}

// Until the desktop has bound the shortcut, nothing calls it active.
TEST_F(ShortcutTap, isBoundOnlyOnceTheDesktopListsTheShortcut)
{
    tap.setShortcuts({controlAltSpace});
    ASSERT_TRUE(tap.start([](const KeyEvent&) { return true; }));
    EXPECT_FALSE(tap.isBound());
    EXPECT_FALSE(tap.waitingReason().isEmpty());
    ASSERT_TRUE(awaitBound(tap, accessibility, patience)) << tap.waitingReason().toStdString();
    EXPECT_EQ(tap.waitingReason(), QString());
}

// The pid of the process that owns a bus name.
qint64 ownerPid(const QString& name)
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(name);
    return pid.isValid() ? qint64(pid.value()) : 0;
}

// The portal's service is started on demand: killed, it is gone until someone calls it, and the tap calls it.
TEST_F(ShortcutTap, bindsAgainWhenThePortalComesBack)
{
    bind({controlAltSpace});
    const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
    const qint64 pid = ownerPid(portal);
    ASSERT_GT(pid, 0);
    pressChord();
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 2; }, patience));
    QElapsedTimer back;
    back.start();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    // The hold ends with the service, whose release would never come. The first call to the service starts it again,
    // the tap's own within two seconds, and the session's often sooner.
    ASSERT_TRUE(runUntil([&] { return released(); }, patience));
    keys.up(Evdev::space);
    keys.up(Evdev::leftAlt);
    keys.up(Evdev::leftControl);

    ASSERT_TRUE(runUntil([&] { return ownerPid(portal) > 0 && ownerPid(portal) != pid; }, patience));
    ASSERT_TRUE(awaitBound(tap, accessibility, patience)) << tap.waitingReason().toStdString();
    std::printf("%s: the portal's service killed, the shortcut bound again %lld ms later\n", sessionName(),
        static_cast<long long>(back.elapsed()));
    EXPECT_NE(ownerPid(portal), pid);
    seen.clear();
    pressChord();
    EXPECT_TRUE(runUntil([&] { return seen.size() >= 2; }, patience));
    keys.up(Evdev::space);
    keys.up(Evdev::leftAlt);
    keys.up(Evdev::leftControl);
    EXPECT_TRUE(runUntil([&] { return released(); }, patience));
}

// Plasma 5.27 stores a lone modifier's binding in a form that does not read back: each start registers it anew.
TEST_F(ShortcutTap, aLoneAltStillDictatesAtTheNextStart)
{
    if (sessionDesktop() != SessionDesktop::plasma5)
        GTEST_SKIP() << "a lone Alt cannot be held on " << sessionName();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        PortalShortcutTap lone;
        HotkeyController controller(lone);
        int downs = 0;
        int ups = 0;
        controller.onDown = [&] { ++downs; };
        controller.onUp = [&] { ++ups; };
        controller.setShortcut(DictationShortcut::option);
        controller.start();
        ASSERT_TRUE(runUntil([&] { return lone.isBound(); }, patience));

        keys.down(Evdev::leftAlt);
        ASSERT_TRUE(runUntil([&] { return downs == 1; }, patience));
        keys.up(Evdev::leftAlt);
        ASSERT_TRUE(runUntil([&] { return ups == 1; }, patience));
        controller.stop();
    }
}

// Whether the desktop's shortcut service holds the key for our component, so that no other app may have it.
bool desktopHoldsKey(int qtKey)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
            QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("isGlobalShortcutAvailable"));
    call << qtKey << QStringLiteral("another-app");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toBool();
}

// A new set of chords takes the place of the old one: the old chord is no longer ours, not even held for us. KDE
// Plasma keeps a closed session's keys; GNOME lets them go with the session.
TEST_F(ShortcutTap, aChangedSetLetsGoOfTheEarlierChords)
{
    if (sessionDesktop() == SessionDesktop::gnome)
        GTEST_SKIP() << "GNOME lets a closed session's shortcuts go itself";
    const KeyChord controlShiftSpace{KeyCodes::space, ModifierFlags::control | ModifierFlags::shift};
    const KeyChord first = sessionDesktop() == SessionDesktop::plasma5 ? altSpace : controlShiftSpace;
    const int firstKey = sessionDesktop() == SessionDesktop::plasma5
        ? QKeyCombination(Qt::AltModifier, Qt::Key_Space).toCombined()
        : QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Space).toCombined();
    bind({first});
    ASSERT_TRUE(runUntil([&] { return desktopHoldsKey(firstKey); }, patience));

    tap.setShortcuts({controlAltSpace});
    ASSERT_TRUE(runUntil([&] { return tap.isBound() && !desktopHoldsKey(firstKey); }, patience));
    const std::vector<int> firstKeys = first == altSpace ? std::vector{Evdev::leftAlt, Evdev::space}
                                                         : std::vector{Evdev::leftControl, leftShift, Evdev::space};
    for (const int key : firstKeys)
        keys.down(key);
    for (auto key = firstKeys.rbegin(); key != firstKeys.rend(); ++key)
        keys.up(*key);
    pressChord();
    keys.up(Evdev::space);
    keys.up(Evdev::leftAlt);
    keys.up(Evdev::leftControl);
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 4; }, patience));
    // Only the new chord was reported: down and up, with Control and Alt held.
    const auto flags = ModifierFlags::control | ModifierFlags::option;
    EXPECT_EQ(seen[1], (Seen{Type::keyDown, KeyCodes::space, flags, false, 0}));
    EXPECT_EQ(seen[2], (Seen{Type::keyUp, KeyCodes::space, flags, false, 0}));
    EXPECT_EQ(seen.size(), 4u);
}

TEST(PortalShortcutTap, namesEachChordAsTheDesktopDoes)
{
    const QString suffix = QStringLiteral("7");
    const struct
    {
        KeyChord chord;
        const char* trigger;
        const char* id;
    } cases[] = {
        {altSpace, "ALT+space", "alt-space"},
        {controlAltSpace, "CTRL+ALT+space", "ctrl-alt-space"},
        {{KeyCodes::digit1, ModifierFlags::option}, "ALT+1", "alt-1"},
        {{KeyCodes::letterO, ModifierFlags::option}, "ALT+o", "alt-o"},
        {{KeyCodes::space, ModifierFlags::command | ModifierFlags::shift}, "SHIFT+LOGO+space", "shift-logo-space"},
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

TEST(WithoutPortal, theTapSaysWhatTheDesktopLacks)
{
    PortalShortcutTap tap;
    EXPECT_FALSE(tap.start([](const KeyEvent&) { return true; }));
    EXPECT_FALSE(tap.isHealthy());
    EXPECT_FALSE(tap.isBound());
    EXPECT_TRUE(tap.unavailableReason().contains(QStringLiteral("portal for global shortcuts")));
}

} // namespace
