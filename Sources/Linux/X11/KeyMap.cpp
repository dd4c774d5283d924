/*
 * Asks the X server, while constructing, for the symbol each keycode gives without modifiers, and
 * keeps the answers as a table of 256 keys. The lookups then scan that table without calling the
 * server: one turns keys that are down into modifier flags, another turns a key code back into X
 * keycodes. The mask conversion needs no table.
 */
#include "Linux/X11/KeyMap.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace zindle {
namespace {

KeyMap::Key keyFor(KeySym symbol, int keycode)
{
    namespace Flag = ModifierFlags;
    // The keycode keeps unnamed keys distinct: keycode 38 becomes firstOther + 38.
    const std::int64_t other = KeyCodes::firstOther + keycode;
    switch (symbol) {
    case XK_space:
        return {KeyCodes::space};
    case XK_Escape:
        return {KeyCodes::escape};
    case XK_1:
        return {KeyCodes::digit1};
    case XK_2:
        return {KeyCodes::digit2};
    case XK_3:
        return {KeyCodes::digit3};
    case XK_o:
        return {KeyCodes::letterO};
    case XK_Alt_L:
    case XK_Meta_L:
        return {KeyCodes::leftOption, Flag::option};
    case XK_Alt_R:
    case XK_Meta_R:
        return {KeyCodes::rightOption, Flag::option};
    case XK_Shift_L:
    case XK_Shift_R:
        return {other, Flag::shift};
    case XK_Control_L:
        return {other, Flag::control};
    case XK_Control_R:
        return {other, Flag::function};
    case XK_Super_L:
    case XK_Super_R:
        return {other, Flag::command};
    case XK_Caps_Lock:
    case XK_Num_Lock:
        return {other, 0, true};
    default:
        return {other};
    }
}

} // namespace

KeyMap::KeyMap(Display* display)
{
    int minimum = 0;
    int maximum = 0;
    XDisplayKeycodes(display, &minimum, &maximum);
    for (int keycode = 0; keycode < 256; ++keycode) {
        // Keycodes outside the server's range are not looked up; they become ordinary numbered
        // keys and never the neutral one.
        const bool valid = keycode >= minimum && keycode <= maximum;
        const KeySym base = valid ? XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0) : NoSymbol;
        keys_[std::size_t(keycode)] = keyFor(base, keycode);
        // The Shift level is checked too, as a key can be blank alone yet give a symbol with
        // Shift.
        const bool unmapped =
            valid && base == NoSymbol && XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 1) == NoSymbol;
        if (unmapped)
            neutral_ = keycode; // the highest, far from the keys that keyboards send
    }
}

std::uint64_t KeyMap::flagsOf(const std::bitset<256>& down) const
{
    std::uint64_t flags = 0;
    for (std::size_t keycode = 0; keycode < 256; ++keycode) {
        if (down[keycode])
            flags |= keys_[keycode].modifier;
    }
    return flags;
}

std::vector<int> KeyMap::keycodesOf(std::int64_t code) const
{
    std::vector<int> keycodes;
    for (std::size_t keycode = 0; keycode < 256; ++keycode) {
        // Several keycodes can match, for example one with Alt_L and one with Meta_L, both
        // leftOption.
        if (keys_[keycode].code == code && !keys_[keycode].ignored)
            keycodes.push_back(int(keycode));
    }
    return keycodes;
}

unsigned int KeyMap::maskOf(std::uint64_t flags)
{
    namespace Flag = ModifierFlags;
    unsigned int mask = 0;
    if (flags & Flag::shift)
        mask |= ShiftMask;
    // Both Ctrl keys set the same X bit, so either flag or both give one ControlMask.
    if (flags & (Flag::control | Flag::function))
        mask |= ControlMask;
    if (flags & Flag::option)
        mask |= Mod1Mask;
    if (flags & Flag::command)
        mask |= Mod4Mask;
    return mask;
}

} // namespace zindle
