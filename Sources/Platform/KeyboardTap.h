#pragma once
// The whole session's keyboard, as the shortcut controller sees it: every key press and release and every modifier
// change, whichever app has the focus, with the chance to swallow an event so that the focused app never sees it.
//
// Keys and modifiers use the controller's own numbering (KeyCodes, ModifierFlags below), which the back end maps
// from the desktop's: Alt is Option, Super is Command, and Right Ctrl is the secondary Function key. Swallowing is
// only possible for chords the back end was told about in advance (setSwallowable); every other event has already
// reached the app, and the handler's answer is ignored. Main thread: the handler is called there, and must answer
// quickly, because the desktop's keyboard waits for it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace zindle {

namespace KeyCodes {
inline constexpr std::int64_t digit1 = 18;
inline constexpr std::int64_t digit2 = 19;
inline constexpr std::int64_t digit3 = 20;
inline constexpr std::int64_t letterO = 31;
inline constexpr std::int64_t space = 49;
inline constexpr std::int64_t escape = 53;
inline constexpr std::int64_t leftOption = 58;
inline constexpr std::int64_t rightOption = 61;
// Keys without a name of their own are numbered from here on.
inline constexpr std::int64_t firstOther = 1000;
} // namespace KeyCodes

namespace ModifierFlags {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t function = 0x800000;
inline constexpr std::uint64_t mask = 0x9E0000;
} // namespace ModifierFlags

struct KeyEvent
{
    enum class Type {
        keyDown,
        keyUp,
        modifiersChanged,
        mouseDown,
        // The back end lost events (its grab was broken, the server reset); gestures in progress are void.
        tapDisabled,
    };

    Type type = Type::keyDown;
    std::int64_t key = 0; // for key and modifier events
    std::uint64_t flags = 0; // ModifierFlags held after the event
    bool isRepeat = false;
};

// A key with an exact set of modifiers, which the back end grabs so that the handler may swallow it.
struct KeyChord
{
    std::int64_t key = 0;
    std::uint64_t flags = 0;
    bool operator==(const KeyChord&) const = default;
};

class KeyboardTap : public QObject
{
    Q_OBJECT
public:
    // Answers true to pass the event on, false to swallow it.
    using Handler = std::function<bool(const KeyEvent&)>;

    // Installs the tap; false when the desktop refuses one (see unavailableReason).
    virtual bool start(Handler handler) = 0;
    virtual void stop() = 0;
    // Installed and receiving events.
    virtual bool isHealthy() const = 0;
    // The desktop has confirmed that the shortcuts' keys reach the tap; a tap that reads the keyboard itself has
    // nothing to wait for.
    virtual bool isBound() const { return isHealthy(); }
    // Why there is no tap, as a sentence for the user ("Global shortcuts need an X11 session..."), else empty.
    virtual QString unavailableReason() const = 0;
    // Why a healthy tap is not bound yet (the desktop asks the user, or its service has stopped), as a sentence for
    // the user; empty when bound.
    virtual QString waitingReason() const { return {}; }
    // Whether this desktop reports the chord both when it goes down and when it goes up, so that it can be held.
    virtual bool canHold(const KeyChord& chord) const
    {
        Q_UNUSED(chord);
        return true;
    }

    virtual void setSwallowable(std::vector<KeyChord> chords) = 0;
    // The keys that start a gesture, each a chord; a chord without a key is its modifiers held alone (Alt, Right
    // Ctrl). A desktop that reports only its global shortcuts, never the keyboard itself, registers these and the
    // swallowable chords as its shortcuts; a tap that sees every key needs nothing more.
    virtual void setShortcuts(std::vector<KeyChord> chords) { Q_UNUSED(chords); }

    // Presses and releases a key that means nothing, so that a modifier held alone is no longer alone: some apps
    // open their menu bar when a lone Alt is released.
    virtual void tapNeutralKey() = 0;

    // The physical state, asked of the desktop rather than remembered.
    virtual bool isKeyDown(std::int64_t key) const = 0;
    virtual std::uint64_t currentFlags() const = 0;
};

} // namespace zindle
