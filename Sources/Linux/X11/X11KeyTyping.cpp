/*
 * Types chords and text into whichever window has the focus, by sending fake key events through
 * XTest. Chords, the address bar shortcut and each character of a text are resolved to a keycode
 * and end in the same stroke coroutine, which announces the events, presses, waits and releases. A
 * character that the layout cannot give plain or with Shift is typed on a spare keycode, lent to
 * it for one stroke.
 */
#include "Linux/X11/X11KeyTyping.h"

#include "Linux/X11/SyntheticKeys.h"
#include "Support/Async/Clock.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zindle {
namespace {

// Used both between press and release and as the pause after the address bar shortcut.
constexpr auto keyHold = std::chrono::milliseconds(25);

KeySym keysymOf(AppCommandKeyChord chord)
{
    // Shift+Tab shares Tab's symbol here; sendChord adds the Shift.
    switch (chord) {
    case AppCommandKeyChord::tab:
    case AppCommandKeyChord::shiftTab:
        return XK_Tab;
    case AppCommandKeyChord::arrowUp:
        return XK_Up;
    case AppCommandKeyChord::arrowDown:
        return XK_Down;
    case AppCommandKeyChord::arrowLeft:
        return XK_Left;
    case AppCommandKeyChord::arrowRight:
        return XK_Right;
    case AppCommandKeyChord::pageUp:
        return XK_Prior;
    case AppCommandKeyChord::pageDown:
        return XK_Next;
    case AppCommandKeyChord::home:
        return XK_Home;
    case AppCommandKeyChord::end:
        return XK_End;
    case AppCommandKeyChord::enter:
        return XK_Return;
    case AppCommandKeyChord::space:
        return XK_space;
    case AppCommandKeyChord::escape:
        break;
    }
    return XK_Escape;
}

// Latin-1 characters are their own keysyms; the rest of Unicode sits above 0x1000000.
KeySym keysymOf(char32_t character)
{
    if (character == U'\n')
        return XK_Return;
    if (character == U'\t')
        return XK_Tab;
    // For example, é (U+00E9) stays 0xE9, while € (U+20AC) becomes 0x10020AC.
    return character < 0x100 ? KeySym(character) : KeySym(0x1000000 | character);
}

// A key code that carries no symbol, free to be lent to a character; 0 when there is none.
KeyCode spareKeycode(Display* display)
{
    int lowest = 0;
    int highest = 0;
    XDisplayKeycodes(display, &lowest, &highest);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(lowest), highest - lowest + 1, &perCode);
    KeyCode spare = 0;
    for (int code = highest; code >= lowest && spare == 0; --code) {
        // The map holds perCode symbols for each keycode, starting at the lowest: with lowest 8
        // and perCode 7, keycode 10 starts at index 14.
        const KeySym* symbols = map + (code - lowest) * perCode;
        if (std::all_of(symbols, symbols + perCode, [](KeySym symbol) { return symbol == NoSymbol; }))
            spare = KeyCode(code);
    }
    XFree(map);
    return spare;
}

} // namespace

std::unique_ptr<X11KeyTyping> X11KeyTyping::create()
{
    auto connection = XConnection::open();
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!connection || !XTestQueryExtension(connection->display(), &event, &error, &major, &minor))
        return nullptr;
    return std::unique_ptr<X11KeyTyping>(new X11KeyTyping(std::move(connection)));
}

// A modifier of 0 means none. False means that a key was not found, the connection was lost or the
// server refused an event.
Task<bool> X11KeyTyping::stroke(int keycode, bool shifted, unsigned long modifier)
{
    Display* display = connection_->display();
    std::vector<int> held;
    if (shifted)
        held.push_back(XKeysymToKeycode(display, XK_Shift_L));
    if (modifier != 0)
        held.push_back(XKeysymToKeycode(display, KeySym(modifier)));
    // Checked before anything is announced or pressed, so this failure leaves no key down and no
    // stroke waiting to be claimed.
    if (keycode == 0 || std::find(held.begin(), held.end(), 0) != held.end() || connection_->isLost())
        co_return false;
    std::vector<SyntheticKeys::Stroke> strokes;
    for (const int key : held)
        strokes.push_back({key, true});
    strokes.insert(strokes.end(), {{keycode, true}, {keycode, false}});
    // Modifiers are released in reverse order, after the main key, matching the events sent below.
    for (auto key = held.rbegin(); key != held.rend(); ++key)
        strokes.push_back({*key, false});
    // Must come before the first event, or the tap could read a key back before it can claim it.
    SyntheticKeys::announce(strokes);
    bool sent = true;
    {
        ErrorTrap trap(display);
        for (const int key : held)
            XTestFakeKeyEvent(display, unsigned(key), True, CurrentTime);
        XTestFakeKeyEvent(display, unsigned(keycode), True, CurrentTime);
        XFlush(display);
        sent = !trap.failed();
    }
    co_await sleepFor(keyHold); // a key's release always follows its press
    ErrorTrap trap(display);
    // Sent even when the press failed, so that no key that did go down stays held.
    XTestFakeKeyEvent(display, unsigned(keycode), False, CurrentTime);
    for (auto key = held.rbegin(); key != held.rend(); ++key)
        XTestFakeKeyEvent(display, unsigned(*key), False, CurrentTime);
    XFlush(display);
    co_return sent && !trap.failed();
}

Task<bool> X11KeyTyping::sendChord(AppCommandKeyChord chord)
{
    const int keycode = XKeysymToKeycode(connection_->display(), keysymOf(chord));
    co_return co_await stroke(keycode, chord == AppCommandKeyChord::shiftTab);
}

Task<bool> X11KeyTyping::selectAddressBar()
{
    const bool sent = co_await stroke(XKeysymToKeycode(connection_->display(), XK_l), false, XK_Control_L);
    // The browser selects the bar on the release; the text must not arrive before.
    co_await sleepFor(keyHold);
    co_return sent;
}

Task<bool> X11KeyTyping::typeText(QString text)
{
    Display* display = connection_->display();
    // UCS-4 makes a character outside the basic plane one step of the loop rather than two
    // surrogates.
    for (const char32_t character : text.toUcs4()) {
        const KeySym symbol = keysymOf(character);
        KeyCode keycode = XKeysymToKeycode(display, symbol);
        bool shifted = false;
        // For A on a Latin layout, the plain level gives a and the Shift level A, so Shift is
        // held.
        if (keycode != 0)
            shifted = XkbKeycodeToKeysym(display, keycode, 0, 0) != symbol &&
                XkbKeycodeToKeysym(display, keycode, 0, 1) == symbol;
        KeyCode borrowed = 0;
        // A keycode can exist and still not serve: a symbol reached only with AltGr is on neither
        // level, so it is typed on a borrowed key.
        if (keycode == 0 || (XkbKeycodeToKeysym(display, keycode, 0, 0) != symbol && !shifted)) {
            borrowed = spareKeycode(display);
            if (borrowed == 0)
                co_return false;
            // The same symbol on both levels makes the key give it whatever the state of Shift.
            KeySym lent[] = {symbol, symbol};
            XChangeKeyboardMapping(display, borrowed, 2, lent, 1);
            // The server must have the new mapping before the stroke uses it.
            XSync(display, False);
            keycode = borrowed;
            shifted = false;
        }
        const bool typed = co_await stroke(keycode, shifted);
        // The key is given back before the result is looked at, so a failed stroke returns it too,
        // and the next character can borrow it again.
        if (borrowed != 0) {
            KeySym nothing[] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display, borrowed, 2, nothing, 1);
            XSync(display, False);
        }
        // Characters typed before a failure stay typed.
        if (!typed)
            co_return false;
    }
    co_return true;
}

} // namespace zindle
