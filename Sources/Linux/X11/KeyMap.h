#pragma once
// What the shortcut controller calls each X keycode: Space, Escape, the two Alt keys, 1-3 and O by name, every
// other key by a number of its own, and which modifier a key holds. Alt is Option, Super is Command, Right Ctrl is
// the secondary Function key, and AltGr is an ordinary key. Caps Lock and Num Lock are left out: their state
// changes nothing. Built once from a connection; read-only afterwards, so any thread may read it.

#include "Platform/KeyboardTap.h"

#include <X11/Xlib.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

namespace zindle {

class KeyMap
{
public:
    explicit KeyMap(Display* display);

    struct Key
    {
        std::int64_t code = 0; // KeyCodes numbering
        std::uint64_t modifier = 0; // the ModifierFlags bit it holds, 0 for an ordinary key
        bool ignored = false; // a lock key
    };

    const Key& key(int keycode) const { return keys_[std::size_t(keycode & 0xFF)]; }
    // The modifiers held by a set of keycodes that are down.
    std::uint64_t flagsOf(const std::bitset<256>& down) const;
    // X keycodes that carry our key code.
    std::vector<int> keycodesOf(std::int64_t code) const;
    // The X modifier mask that a ModifierFlags set makes the server report.
    static unsigned int maskOf(std::uint64_t flags);
    // A keycode with no symbol at all, which no app acts on; nothing when the keymap has none free.
    std::optional<int> neutralKeycode() const { return neutral_; }

private:
    std::array<Key, 256> keys_{};
    std::optional<int> neutral_;
};

} // namespace zindle
