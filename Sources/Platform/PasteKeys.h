#pragma once
// The keys that make another app paste: the desktop's paste shortcut, typed into the app that has the focus, and
// the modifier keys the user holds, which would turn that shortcut into another one. Main thread.

#include "Support/Async/Task.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>

namespace zindle {

struct PasteTarget
{
    qint64 pid = 0;
    // Terminals paste with Shift added, because their plain paste key sends a control character.
    bool terminal = false;
};

class PasteKeys
{
public:
    virtual ~PasteKeys() = default;

    // The ModifierFlags (Platform/KeyboardTap.h) held right now, Caps Lock and Num Lock left out.
    virtual std::uint64_t modifierFlags() const = 0;
    // Makes ready to send the keys, where the desktop must first be asked for them (it may ask the user); done when
    // sendPaste can go, or refusal says why it cannot.
    virtual Task<void> prepare() { co_return; }
    // Types the paste shortcut, only while the target's process owns the active window; false when it does not,
    // or when the keys could not be sent.
    virtual bool sendPaste(const PasteTarget& target) = 0;
    // Why the keys cannot go, in one sentence, when the desktop refused to take them; empty otherwise.
    virtual QString refusal() const { return {}; }
};

} // namespace zindle
