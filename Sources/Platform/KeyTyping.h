#pragma once
// Keys and text typed into whatever has the focus, as app control presses them: one chord, a text character by
// character, or the chord that selects a browser's address bar. The caller checks the focus before each call.
// Main thread.

#include "Support/Async/Task.h"

#include <QString>

namespace zindle {

enum class AppCommandKeyChord {
    tab,
    shiftTab,
    arrowUp,
    arrowDown,
    arrowLeft,
    arrowRight,
    pageUp,
    pageDown,
    home,
    end,
    enter,
    space,
    escape,
};

class KeyTyping
{
public:
    virtual ~KeyTyping() = default;
    // One chord's press and release; false when it could not be sent.
    virtual Task<bool> sendChord(AppCommandKeyChord chord) = 0;
    // Types the text character by character; false when a character could not be sent.
    virtual Task<bool> typeText(QString text) = 0;
    // Ctrl+L, which selects the whole of a browser's address bar.
    virtual Task<bool> selectAddressBar() = 0;
};

} // namespace zindle
